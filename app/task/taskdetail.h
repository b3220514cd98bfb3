#pragma once

#include "ostrel/AuthBaseTask.h"
#include "ostrel/BaseTask.h"
#include "ostrel/DownloadTask.h"
#include "ostrel/RegisterUserTask.h"
#include "ostrel/TransferTask.h"
#include "ostrel/UnregisterUserTask.h"
#include "ostrel/UploadTask.h"

// The engine's detail codes under the names the screens use, grouped by the task that posts
// them: one number means different things for different tasks (the first receive error, an
// unknown key, has the number of the first send error, a key nobody took), so a screen names
// the code through the kind of its task and never writes the number.
namespace TaskDetail {

// How any task finished.
enum Finish : int {
    Success = Ostrel::BaseTask::FINISHED_SUCCESS,
    Cancelled = Ostrel::BaseTask::FINISHED_CANCEL,
    Failed = Ostrel::BaseTask::FINISHED_ERROR,
};

// What any request to the service may fail with.
enum ServiceError : int {
    WrongApiKey = Ostrel::BaseTask::ERROR_WRONG_API_KEY,
    WrongProtocol = Ostrel::BaseTask::ERROR_SERVER_WRONG_PROTOCOL,
    ServerNetwork = Ostrel::BaseTask::ERROR_SERVER_NETWORK,
    ProxyAuthentication = Ostrel::BaseTask::ERROR_PROXY_AUTHENTICATION,
    RequiredLogin = Ostrel::AuthBaseTask::ERROR_REQUIRED_LOGIN,
    ServerAuthentication = Ostrel::AuthBaseTask::ERROR_SERVER_AUTHENTICATION,
    TooManyRequests = Ostrel::BaseTask::ERROR_TOO_MANY_REQUESTS,
};

// What a send or a receive may fail with, on either side.
enum TransferError : int {
    FileNetwork = Ostrel::TransferTask::ERROR_FILE_NETWORK,
    FileWrongProtocol = Ostrel::TransferTask::ERROR_FILE_WRONG_PROTOCOL,
    FileByPeer = Ostrel::TransferTask::ERROR_FILE_BY_PEER,
};

// A send only: why the receiver failed (after FileByPeer), and the send's own failures.
enum SendError : int {
    PeerNoDiskSpace = Ostrel::TransferTask::ERROR_PEER_NO_DISK_SPACE,
    PeerNoPermission = Ostrel::TransferTask::ERROR_PEER_NO_PERMISSION,
    PeerReadOnly = Ostrel::TransferTask::ERROR_PEER_READ_ONLY,
    // The bytes went out but the receiver never confirmed them.
    PeerUnconfirmed = Ostrel::TransferTask::ERROR_PEER_UNCONFIRMED,
    // Nobody came for the key before it expired.
    KeyNotTaken = Ostrel::UploadTask::ERROR_NO_REQUEST,
    // A file to send is gone.
    FileGone = Ostrel::UploadTask::ERROR_NO_EXIST_FILE,
};

// A receive only.
enum ReceiveError : int {
    // The service knows no such key (never was, or ran out long ago).
    UnknownKey = Ostrel::DownloadTask::ERROR_NO_EXIST_KEY,
    NoDownloadPath = Ostrel::DownloadTask::ERROR_FILE_NO_DOWNLOAD_PATH,
    NoDiskSpace = Ostrel::DownloadTask::ERROR_FILE_NO_DISK_SPACE,
    UnsafeName = Ostrel::DownloadTask::ERROR_FILE_UNSAFE_NAME,
    // The key is a partner's link: the receive goes on through the link-sharing download.
    LinkSharingKey = Ostrel::DownloadTask::ERROR_LINK_SHARING_KEY,
    MoveFailed = Ostrel::DownloadTask::ERROR_FILE_MOVE_FAILED,
    NoPermission = Ostrel::DownloadTask::ERROR_FILE_NO_PERMISSION,
    ReadOnly = Ostrel::DownloadTask::ERROR_FILE_READ_ONLY,
    // After UnknownKey: the service remembers the key running out.
    ExpiredKey = Ostrel::DownloadTask::ERROR_EXPIRED_KEY,
};

// Signing up.
enum SignUpError : int {
    ExistingUserId = Ostrel::RegisterUserTask::ERROR_EXIST_USER_ID,
    ExistingUserEmail = Ostrel::RegisterUserTask::ERROR_EXIST_USER_EMAIL,
    InvalidUserId = Ostrel::RegisterUserTask::ERROR_INVALID_USER_ID,
    InvalidUserPassword = Ostrel::RegisterUserTask::ERROR_INVALID_USER_PASSWORD,
};

// Deleting the account.
enum DeleteAccountError : int {
    // The service refused the typed password.
    WrongPassword = Ostrel::UnregisterUserTask::ERROR_WRONG_PASSWORD,
};

}  // namespace TaskDetail
