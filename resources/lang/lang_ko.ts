<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>AuthDialog</name>
    <message>
        <source>Proxy Authentication</source>
        <translation>프록시 인증</translation>
    </message>
    <message>
        <source>To send files, you need to enter a username and password for the proxy.</source>
        <translation>파일을 보내려면 프록시의 사용자 이름과 비밀번호를 입력해야 합니다.</translation>
    </message>
    <message>
        <source>User Name</source>
        <translation>사용자 이름</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>비밀번호</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Submit</source>
        <translation>제출</translation>
    </message>
</context>
<context>
    <name>BottomBarNotification</name>
    <message>
        <source>Receive</source>
        <translation>받기</translation>
    </message>
</context>
<context>
    <name>BottomBarTransTask</name>
    <message>
        <source>Pause</source>
        <translation>일시 중지</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Usage: %1 [--tray | --console | --device ID --files LIST | FILE...]
Sends files to other devices with a short key.

  (no option)              open the main window
  --tray                   start in the system tray without a window
  --console                also write the log to standard output
  --device ID --files LIST send the files of LIST (separated by &quot;|&quot;) to
                           the device ID (&quot;*&quot; for any device)
  FILE...                  send these files and folders by key
  --help                   show this help and exit
  --version                show the version and exit

A second start brings the running window to the front.
</source>
        <translation>사용법: %1 [--tray | --console | --device ID --files LIST | FILE...]
짧은 키로 다른 기기에 파일을 보냅니다.

  (옵션 없음)              메인 창을 엽니다
  --tray                   창 없이 시스템 트레이에서 시작합니다
  --console                로그를 표준 출력에도 씁니다
  --device ID --files LIST LIST의 파일(&quot;|&quot;로 구분)을 기기 ID로
                           보냅니다(아무 기기나: &quot;*&quot;)
  FILE...                  이 파일과 폴더를 키로 보냅니다
  --help                   이 도움말을 보여 주고 끝냅니다
  --version                버전을 보여 주고 끝냅니다

두 번째로 실행하면 실행 중인 창이 앞으로 나옵니다.
</translation>
    </message>
</context>
<context>
    <name>CustomPopUpWidget</name>
    <message>
        <source>Yes</source>
        <translation>예</translation>
    </message>
    <message>
        <source>No</source>
        <translation>아니요</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
    </message>
</context>
<context>
    <name>DaylinkLinkURL</name>
    <message>
        <source>The Key Has Been Copied To Clipboard!</source>
        <translation>키가 클립보드에 복사되었습니다!</translation>
    </message>
    <message>
        <source>The Key Is Expired</source>
        <translation>키가 만료되었습니다</translation>
    </message>
    <message>
        <source>Click To Copy The Link</source>
        <translation>클릭하여 링크 복사</translation>
    </message>
</context>
<context>
    <name>DeleteUserWidget</name>
    <message>
        <source>Input Incorrect Password</source>
        <translation>비밀번호가 올바르지 않습니다</translation>
    </message>
    <message>
        <source>Network Error</source>
        <translation>네트워크 오류</translation>
    </message>
    <message>
        <source>Unknown Error</source>
        <translation>알 수 없는 오류</translation>
    </message>
    <message>
        <source>Delete Your Account</source>
        <translation>계정 삭제</translation>
    </message>
    <message>
        <source>You really don&apos;t want to use this great ID anymore? This makes us sad but we&apos;ll hold back the tears and help.

If you terminate this account, all of the information listed below will be deleted and will be unrecoverable from this point forward.</source>
        <translation>이 멋진 ID를 정말 더 이상 사용하지 않으시겠어요? 슬프지만 눈물을 참고 도와드릴게요.

이 계정을 해지하면 아래에 나열된 모든 정보가 삭제되며 이후에는 복구할 수 없습니다.</translation>
    </message>
    <message>
        <source>&lt;span style=&apos;font-size:%1pt; color:@text;&apos;&gt;Delete List&lt;/span&gt;&lt;br&gt;&lt;span style=&apos;font-size:%2pt; color:@secondaryText;&apos;&gt;- My Profile(Email Address, Profile Picture)&lt;br&gt;- My Device List&lt;/span&gt;</source>
        <translation>&lt;span style=&apos;font-size:%1pt; color:@text;&apos;&gt;삭제 목록&lt;/span&gt;&lt;br&gt;&lt;span style=&apos;font-size:%2pt; color:@secondaryText;&apos;&gt;- 내 프로필(이메일 주소, 프로필 사진)&lt;br&gt;- 내 기기 목록&lt;/span&gt;</translation>
    </message>
    <message>
        <source>Please Enter Your Password To Confirm</source>
        <translation>확인을 위해 비밀번호를 입력하세요</translation>
    </message>
    <message>
        <source>Original Password</source>
        <translation>기존 비밀번호</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>확인</translation>
    </message>
</context>
<context>
    <name>DesktopNotifier</name>
    <message>
        <source>%1 sent you files</source>
        <translation>%1 님이 파일을 보냈습니다</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s)</source>
        <translation>
            <numerusform>파일 %n개</numerusform>
        </translation>
    </message>
    <message>
        <source>Show</source>
        <translation>보기</translation>
    </message>
    <message>
        <source>Receive</source>
        <translation>받기</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>폴더 열기</translation>
    </message>
    <message>
        <source>Files received</source>
        <translation>파일을 받았습니다</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) received</source>
        <translation>
            <numerusform>파일 %n개를 받았습니다</numerusform>
        </translation>
    </message>
    <message>
        <source>Files sent</source>
        <translation>파일을 보냈습니다</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) sent</source>
        <translation>
            <numerusform>파일 %n개를 보냈습니다</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DownloadCountLabel</name>
    <message numerus="yes">
        <source>Downloaded %n Time(s)</source>
        <translation>
            <numerusform>%n회 다운로드됨</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ExpTimeText</name>
    <message>
        <source>Expired</source>
        <translation>만료됨</translation>
    </message>
    <message>
        <source>Exp.%1h %2m</source>
        <translation>만료 %1시간 %2분</translation>
    </message>
    <message>
        <source>Exp.%1Days</source>
        <translation>만료 %1일</translation>
    </message>
</context>
<context>
    <name>FailureReason</name>
    <message>
        <source>The Service Refused This Application</source>
        <translation>서비스가 이 애플리케이션을 거부했습니다</translation>
    </message>
    <message>
        <source>The Service Gave An Answer That Is Not Understood</source>
        <translation>서비스의 응답을 이해할 수 없습니다</translation>
    </message>
    <message>
        <source>Network Error</source>
        <translation>네트워크 오류</translation>
    </message>
    <message>
        <source>The Proxy Asks For A User Name And Password</source>
        <translation>프록시에 사용자 이름과 비밀번호가 필요합니다</translation>
    </message>
    <message>
        <source>Please Log In First</source>
        <translation>먼저 로그인하세요</translation>
    </message>
    <message>
        <source>The Service Refused The Credentials Of This Device</source>
        <translation>서비스가 이 기기의 인증 정보를 거부했습니다</translation>
    </message>
    <message>
        <source>Too Many Attempts, Please Try Again Later</source>
        <translation>시도 횟수가 너무 많습니다. 잠시 후 다시 시도하세요</translation>
    </message>
    <message>
        <source>The Key(%1) Has Expired</source>
        <translation>키(%1)가 만료되었습니다</translation>
    </message>
    <message>
        <source>Invalid Key</source>
        <translation>유효하지 않은 키</translation>
    </message>
    <message>
        <source>The Receive Folder Cannot Be Written</source>
        <translation>받기 폴더에 쓸 수 없습니다</translation>
    </message>
    <message>
        <source>Not Enough Disk Space In The Receive Folder</source>
        <translation>받기 폴더의 디스크 공간이 부족합니다</translation>
    </message>
    <message>
        <source>A File Name Was Refused Because It Leads Outside The Receive Folder</source>
        <translation>받기 폴더 밖을 가리키는 파일 이름이 거부되었습니다</translation>
    </message>
    <message>
        <source>A Received File Could Not Be Put In Place</source>
        <translation>받은 파일을 제자리에 놓을 수 없습니다</translation>
    </message>
    <message>
        <source>The Sender Stopped The Transfer</source>
        <translation>보낸 사람이 전송을 중단했습니다</translation>
    </message>
    <message>
        <source>A File To Send No Longer Exists</source>
        <translation>보낼 파일이 더 이상 없습니다</translation>
    </message>
    <message>
        <source>The Receiver Stopped The Transfer</source>
        <translation>받는 사람이 전송을 중단했습니다</translation>
    </message>
    <message>
        <source>The Connection To The Other Device Was Lost</source>
        <translation>상대 기기와의 연결이 끊어졌습니다</translation>
    </message>
    <message>
        <source>The Other Device Gave An Answer That Is Not Understood</source>
        <translation>상대 기기의 응답을 이해할 수 없습니다</translation>
    </message>
    <message>
        <source>Cannot Write To The Receive Folder: No Permission</source>
        <translation>받기 폴더에 쓸 수 없습니다: 권한이 없습니다</translation>
    </message>
    <message>
        <source>Cannot Write To The Receive Folder: It Is Read-Only</source>
        <translation>받기 폴더에 쓸 수 없습니다: 읽기 전용입니다</translation>
    </message>
    <message>
        <source>The Receiver Could Not Store The Files: Disk Full</source>
        <translation>받는 사람이 파일을 저장하지 못했습니다: 디스크 공간이 부족합니다</translation>
    </message>
    <message>
        <source>The Receiver Could Not Store The Files: No Permission</source>
        <translation>받는 사람이 파일을 저장하지 못했습니다: 권한이 없습니다</translation>
    </message>
    <message>
        <source>The Receiver Could Not Store The Files: Read-Only</source>
        <translation>받는 사람이 파일을 저장하지 못했습니다: 읽기 전용입니다</translation>
    </message>
    <message>
        <source>The Receiver Never Confirmed The Files</source>
        <translation>받는 사람이 파일 수신을 확인하지 않았습니다</translation>
    </message>
    <message numerus="yes">
        <source>%n second(s)</source>
        <translation>
            <numerusform>%n초</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n minute(s)</source>
        <translation>
            <numerusform>%n분</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hour(s)</source>
        <translation>
            <numerusform>%n시간</numerusform>
        </translation>
    </message>
    <message>
        <source>Too many attempts. Try again in %1.</source>
        <translation>시도가 너무 많습니다. %1 후 다시 시도하세요</translation>
    </message>
    <message>
        <source>The service is busy. Try again in %1.</source>
        <translation>서비스가 혼잡합니다. %1 후 다시 시도하세요</translation>
    </message>
</context>
<context>
    <name>FileStatItem</name>
    <message>
        <source>Canceled</source>
        <translation>취소됨</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>실패</translation>
    </message>
    <message>
        <source>File Does Not Exist</source>
        <translation>파일이 존재하지 않습니다</translation>
    </message>
</context>
<context>
    <name>HistoryOutcome</name>
    <message>
        <source>Completed</source>
        <translation>완료됨</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>완료</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>일시 중지됨</translation>
    </message>
    <message>
        <source>Other Party Paused</source>
        <translation>상대방이 일시 중지함</translation>
    </message>
    <message>
        <source>Fail</source>
        <translation>실패</translation>
    </message>
</context>
<context>
    <name>LinkSharingTermsDialog</name>
    <message>
        <source>Velora Link Sharing Terms</source>
        <translation>Velora 링크 공유 약관</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>동의</translation>
    </message>
</context>
<context>
    <name>LoadHistoryItem</name>
    <message>
        <source>Are You Sure You Want To Delete This? If Deleted, It Can No Longer Be Downloaded.</source>
        <translation>삭제하시겠습니까? 삭제하면 더 이상 다운로드할 수 없습니다.</translation>
    </message>
    <message>
        <source>Are You Sure You Want To Delete This? If Deleted, The Other Party Cannot Download It.</source>
        <translation>삭제하시겠습니까? 삭제하면 상대방이 다운로드할 수 없습니다.</translation>
    </message>
    <message>
        <source>Are You Sure You Want To Delete This History?</source>
        <translation>이 기록을 삭제하시겠습니까?</translation>
    </message>
</context>
<context>
    <name>LoginPopUpWidget</name>
    <message>
        <source>Login</source>
        <translation>로그인</translation>
    </message>
    <message>
        <source>Email Address</source>
        <translation>이메일 주소</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>비밀번호</translation>
    </message>
    <message>
        <source>Enter A Valid Email Format</source>
        <translation>올바른 이메일 형식을 입력하세요</translation>
    </message>
    <message>
        <source>Password Is At Least 8 Characters</source>
        <translation>비밀번호는 8자 이상입니다</translation>
    </message>
    <message>
        <source>Remember Account</source>
        <translation>계정 기억하기</translation>
    </message>
    <message>
        <source>By Signing Up, You Agree To the</source>
        <translation>가입하면 다음에 동의하게 됩니다:</translation>
    </message>
    <message>
        <source>Terms Of Service &amp; Privacy Policy</source>
        <translation>서비스 약관 및 개인정보 처리방침</translation>
    </message>
    <message>
        <source>Sign Up</source>
        <translation>가입하기</translation>
    </message>
    <message>
        <source>Forgot Your Password?</source>
        <translation>비밀번호를 잊으셨나요?</translation>
    </message>
    <message>
        <source>Create Account</source>
        <translation>계정 만들기</translation>
    </message>
    <message>
        <source>Incorrect Email Or Password</source>
        <translation>이메일 또는 비밀번호가 올바르지 않습니다</translation>
    </message>
    <message>
        <source>Your Email Already Exists</source>
        <translation>이미 등록된 이메일입니다</translation>
    </message>
    <message>
        <source>Invalid User Name</source>
        <translation>사용할 수 없는 사용자 이름입니다</translation>
    </message>
</context>
<context>
    <name>LogoutWidget</name>
    <message>
        <source>Settings</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>Log Out</source>
        <translation>로그아웃</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>로그인</translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>Trovanti</source>
        <translation>Trovanti</translation>
    </message>
</context>
<context>
    <name>MasterDevItem</name>
    <message>
        <source>Unknown</source>
        <translation>알 수 없음</translation>
    </message>
</context>
<context>
    <name>MasterHomeItem</name>
    <message>
        <source>SEND</source>
        <translation>보내기</translation>
    </message>
    <message>
        <source>RECEIVE</source>
        <translation>받기</translation>
    </message>
    <message>
        <source>Send to Devices</source>
        <translation>기기로 보내기</translation>
    </message>
</context>
<context>
    <name>MasterList</name>
    <message>
        <source>No Recent Device Found.</source>
        <translation>최근 기기가 없습니다.</translation>
    </message>
    <message>
        <source>Send Files now.</source>
        <translation>지금 파일을 보내 보세요.</translation>
    </message>
</context>
<context>
    <name>MasterMenu</name>
    <message>
        <source>Send Files</source>
        <translation>파일 보내기</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>삭제</translation>
    </message>
    <message>
        <source>Are You Sure You Want to Remove This Recent Device?</source>
        <translation>이 최근 기기를 목록에서 삭제하시겠습니까?</translation>
    </message>
</context>
<context>
    <name>MiddleBarHistory</name>
    <message>
        <source>Files Have Been Successfully Downloaded To Device</source>
        <translation>파일이 기기에 다운로드되었습니다</translation>
    </message>
    <message>
        <source>6-Digit Key Transferred</source>
        <translation>6자리 키로 전송됨</translation>
    </message>
</context>
<context>
    <name>NotificationItem</name>
    <message>
        <source>Are You Sure You Want To Delete The Incoming File?</source>
        <translation>받을 파일을 삭제하시겠습니까?</translation>
    </message>
</context>
<context>
    <name>OpenFolderButton</name>
    <message>
        <source>Open Folder</source>
        <translation>폴더 열기</translation>
    </message>
    <message>
        <source>Folder Does Not Exist</source>
        <translation>폴더가 존재하지 않습니다</translation>
    </message>
</context>
<context>
    <name>ProfileThumbWidget</name>
    <message>
        <source>Unsupported File Type</source>
        <translation>지원하지 않는 파일 형식입니다</translation>
    </message>
</context>
<context>
    <name>PushCommentWidget</name>
    <message>
        <source>Unknown</source>
        <translation>알 수 없음</translation>
    </message>
    <message>
        <source>With Comments</source>
        <translation>메시지와 함께</translation>
    </message>
    <message>
        <source>Accept Now Or It Will Expire Soon!</source>
        <translation>지금 받지 않으면 곧 만료됩니다!</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>보내기</translation>
    </message>
</context>
<context>
    <name>ReceiveWidget</name>
    <message>
        <source>Input Key</source>
        <translation>키 입력</translation>
    </message>
    <message>
        <source>A Key Has 6 Digits, For Example 123 456</source>
        <translation>키는 6자리 숫자입니다 (예: 123 456)</translation>
    </message>
</context>
<context>
    <name>ReceivedBar</name>
    <message>
        <source>Received</source>
        <translation>받음</translation>
    </message>
    <message>
        <source>Not Yet Received</source>
        <translation>아직 받지 않음</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>알 수 없음</translation>
    </message>
</context>
<context>
    <name>Receiver</name>
    <message>
        <source>Network Error</source>
        <translation>네트워크 오류</translation>
    </message>
    <message>
        <source>Upload Incomplete, Ask Other Party to Reupload</source>
        <translation>업로드가 완료되지 않았습니다. 상대방에게 다시 올려 달라고 요청하세요</translation>
    </message>
    <message>
        <source>Unknown Device</source>
        <translation>알 수 없는 기기</translation>
    </message>
    <message>
        <source>error writing transfer information</source>
        <translation>전송 정보를 기록하지 못했습니다</translation>
    </message>
</context>
<context>
    <name>RecvFolderChecker</name>
    <message>
        <source>No Receiving Path Selected.
Please Select A Folder.</source>
        <translation>받을 폴더가 선택되지 않았습니다.
폴더를 선택하세요.</translation>
    </message>
    <message>
        <source>Open Directory</source>
        <translation>폴더 열기</translation>
    </message>
    <message>
        <source>Folder Is Unavailable For Use</source>
        <translation>사용할 수 없는 폴더입니다</translation>
    </message>
</context>
<context>
    <name>ResumeBar</name>
    <message>
        <source>Reupload</source>
        <translation>다시 업로드</translation>
    </message>
    <message>
        <source>Resend</source>
        <translation>다시 보내기</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>이어 받기</translation>
    </message>
    <message>
        <source>No File Information To Resend</source>
        <translation>다시 보낼 파일 정보가 없습니다</translation>
    </message>
    <message>
        <source>The Action Can&apos;t Be Completed Because The Files Are Deleted Or Changed.</source>
        <translation>파일이 삭제되었거나 변경되어 작업을 완료할 수 없습니다.</translation>
    </message>
    <message>
        <source>No Key To Resume</source>
        <translation>이어서 보낼 키가 없습니다</translation>
    </message>
    <message>
        <source>No key to resume</source>
        <translation>이어 받을 키가 없습니다</translation>
    </message>
</context>
<context>
    <name>RoomBottomBar</name>
    <message>
        <source>Click Here Or Drag &amp; Drop To Send Files</source>
        <translation>여기를 클릭하거나 끌어다 놓아 파일을 보내세요</translation>
    </message>
</context>
<context>
    <name>RoomTopBar</name>
    <message>
        <source>Unknown</source>
        <translation>알 수 없음</translation>
    </message>
    <message>
        <source>Are You Sure You Want To Delete All History?</source>
        <translation>모든 기록을 삭제하시겠습니까?</translation>
    </message>
</context>
<context>
    <name>RouteText</name>
    <message>
        <source>Encrypted</source>
        <translation>암호화됨</translation>
    </message>
    <message>
        <source>Not Encrypted</source>
        <translation>암호화되지 않음</translation>
    </message>
    <message>
        <source>Direct and Relay</source>
        <translation>직접 및 중계</translation>
    </message>
    <message>
        <source>Direct (%1) and Relay</source>
        <translation>직접(%1) 및 중계</translation>
    </message>
    <message>
        <source>Relay</source>
        <translation>중계</translation>
    </message>
    <message>
        <source>Direct</source>
        <translation>직접</translation>
    </message>
    <message>
        <source>Direct, %1</source>
        <translation>직접, %1</translation>
    </message>
</context>
<context>
    <name>SafeAppCloser</name>
    <message>
        <source>Are You Sure You Want To Cancel The Transfer?</source>
        <translation>전송을 취소하시겠습니까?</translation>
    </message>
</context>
<context>
    <name>SelectProfileThumbWidget</name>
    <message>
        <source>Edit Profile Picture</source>
        <translation>프로필 사진 편집</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>저장</translation>
    </message>
</context>
<context>
    <name>SendEmptyListView</name>
    <message>
        <source>&lt;font color=&quot;@faintText&quot;&gt;Click Here Or Drag &amp; Drop&lt;br&gt;To Send Files&lt;/font&gt;</source>
        <translation>&lt;font color=&quot;@faintText&quot;&gt;여기를 클릭하거나 끌어다 놓아&lt;br&gt;파일을 보내세요&lt;/font&gt;</translation>
    </message>
</context>
<context>
    <name>SendFileAdder</name>
    <message>
        <source>Unknown Device</source>
        <translation>알 수 없는 기기</translation>
    </message>
    <message>
        <source>%1 is not a file or directory type</source>
        <translation>%1 은(는) 파일이나 폴더가 아닙니다</translation>
    </message>
    <message>
        <source>Accept Now Or It Will Expire soon!</source>
        <translation>지금 받지 않으면 곧 만료됩니다!</translation>
    </message>
</context>
<context>
    <name>SendFileListUnit</name>
    <message>
        <source>Files</source>
        <translation>파일</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>폴더</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>초기화</translation>
    </message>
    <message>
        <source>%1 is not a file or directory type</source>
        <translation>%1 은(는) 파일이나 폴더가 아닙니다</translation>
    </message>
</context>
<context>
    <name>SendFileWidget</name>
    <message>
        <source>Send Directly</source>
        <translation>바로 보내기</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>보내기</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>알 수 없음</translation>
    </message>
    <message>
        <source>With Comments</source>
        <translation>메시지와 함께</translation>
    </message>
    <message>
        <source>Accept Now Or It Will Expire Soon!</source>
        <translation>지금 받지 않으면 곧 만료됩니다!</translation>
    </message>
    <message>
        <source>No Files To Send</source>
        <translation>보낼 파일이 없습니다</translation>
    </message>
    <message>
        <source>The Maximum Size For Transfer Is 20GB</source>
        <translation>한 번에 보낼 수 있는 최대 크기는 20GB입니다</translation>
    </message>
    <message>
        <source>Unknown Error</source>
        <translation>알 수 없는 오류</translation>
    </message>
</context>
<context>
    <name>SendTotalFile</name>
    <message>
        <source>Total</source>
        <translation>합계</translation>
    </message>
    <message numerus="yes">
        <source>%n Folder(s)</source>
        <translation>
            <numerusform>폴더 %n개</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n File(s)</source>
        <translation>
            <numerusform>파일 %n개</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Sender</name>
    <message>
        <source>Unknown Error</source>
        <translation>알 수 없는 오류</translation>
    </message>
    <message>
        <source>Canceled</source>
        <translation>취소되었습니다</translation>
    </message>
    <message>
        <source>error writing transfer information</source>
        <translation>전송 정보를 기록하지 못했습니다</translation>
    </message>
</context>
<context>
    <name>SettingInfoPage</name>
    <message>
        <source>New Version Is Available.
Do You Want To Update?
This Program Will Close If You Click Yes.</source>
        <translation>새 버전이 있습니다.
업데이트하시겠습니까?
예를 누르면 프로그램이 종료됩니다.</translation>
    </message>
    <message>
        <source>No Update Found.
You Already Have The Lastest Version.</source>
        <translation>업데이트가 없습니다.
이미 최신 버전을 사용하고 있습니다.</translation>
    </message>
    <message>
        <source>Trovanti For Linux</source>
        <translation>Linux용 Trovanti</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>버전 %1</translation>
    </message>
    <message>
        <source>Tell A Friend</source>
        <translation>친구에게 알리기</translation>
    </message>
    <message>
        <source>Trovanti Platform</source>
        <translation>Trovanti 플랫폼</translation>
    </message>
    <message>
        <source>Trovanti Social Channels</source>
        <translation>Trovanti 소셜 채널</translation>
    </message>
    <message>
        <source>Check For Update</source>
        <translation>업데이트 확인</translation>
    </message>
    <message>
        <source>Facebook</source>
        <translation>Facebook</translation>
    </message>
    <message>
        <source>Twitter</source>
        <translation>Twitter</translation>
    </message>
    <message>
        <source>Google+</source>
        <translation>Google+</translation>
    </message>
    <message>
        <source>Mobile App</source>
        <translation>모바일 앱</translation>
    </message>
    <message>
        <source>Desktop App</source>
        <translation>데스크톱 앱</translation>
    </message>
    <message>
        <source>YouTube</source>
        <translation>YouTube</translation>
    </message>
    <message>
        <source>Official Website</source>
        <translation>공식 웹사이트</translation>
    </message>
    <message>
        <source>Contact</source>
        <translation>문의하기</translation>
    </message>
    <message>
        <source>FAQ</source>
        <translation>자주 묻는 질문</translation>
    </message>
    <message>
        <source>Terms of Service &amp;&amp; Privacy Policy</source>
        <translation>서비스 약관 &amp;&amp; 개인정보 처리방침</translation>
    </message>
</context>
<context>
    <name>SettingPreferencePage</name>
    <message>
        <source>Open Directory</source>
        <translation>폴더 열기</translation>
    </message>
    <message>
        <source>Folder is unavailable for use</source>
        <translation>사용할 수 없는 폴더입니다</translation>
    </message>
    <message>
        <source>Receive</source>
        <translation>받기</translation>
    </message>
    <message>
        <source>Overwrite Existing File (Skip The Same File Name/Size)</source>
        <translation>기존 파일 덮어쓰기 (같은 이름/크기의 파일은 건너뜀)</translation>
    </message>
    <message>
        <source>Preserve Original File Timestamp</source>
        <translation>원본 파일 시간 유지</translation>
    </message>
    <message>
        <source>Make Desktop Discoverable</source>
        <translation>주변 기기에서 이 데스크톱 찾기 허용</translation>
    </message>
    <message>
        <source>Download Path</source>
        <translation>다운로드 경로</translation>
    </message>
    <message>
        <source>Change Folder</source>
        <translation>폴더 변경</translation>
    </message>
    <message>
        <source>System</source>
        <translation>시스템</translation>
    </message>
    <message>
        <source>Launch Trovanti At System Boot</source>
        <translation>시스템 시작 시 Trovanti 실행</translation>
    </message>
    <message>
        <source>Close Button Moves Trovanti To Tray</source>
        <translation>닫기 버튼을 누르면 Trovanti를 트레이로 이동</translation>
    </message>
    <message>
        <source>Show Notification Pop-Up</source>
        <translation>알림 팝업 표시</translation>
    </message>
    <message>
        <source>Send Anonymous Usage Statistics</source>
        <translation>익명 사용 통계 보내기</translation>
    </message>
</context>
<context>
    <name>SettingProfilePage</name>
    <message>
        <source>Device Profile</source>
        <translation>기기 프로필</translation>
    </message>
    <message>
        <source>Profile Name</source>
        <translation>프로필 이름</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>계정</translation>
    </message>
    <message>
        <source>User ID</source>
        <translation>사용자 ID</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>비밀번호</translation>
    </message>
    <message>
        <source>Delete Your Account</source>
        <translation>계정 삭제</translation>
    </message>
    <message>
        <source>New Password</source>
        <translation>새 비밀번호</translation>
    </message>
</context>
<context>
    <name>SettingWidget</name>
    <message>
        <source>Setting</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>It Has Been Applied</source>
        <translation>적용되었습니다</translation>
    </message>
    <message>
        <source>Invalid Profile</source>
        <translation>올바르지 않은 프로필입니다</translation>
    </message>
    <message>
        <source>Password&apos;s Length Must Be At Least 8 Characters Long</source>
        <translation>비밀번호는 8자 이상이어야 합니다</translation>
    </message>
    <message>
        <source>Error Changing Password</source>
        <translation>비밀번호 변경 오류</translation>
    </message>
    <message>
        <source>Profile &amp;&amp; Account</source>
        <translation>프로필 &amp;&amp; 계정</translation>
    </message>
    <message>
        <source>Preference</source>
        <translation>환경설정</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>정보</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>적용</translation>
    </message>
</context>
<context>
    <name>ShareLinkSelect</name>
    <message>
        <source>Share Link</source>
        <translation>링크 공유</translation>
    </message>
    <message>
        <source>Facebook</source>
        <translation>페이스북</translation>
    </message>
    <message>
        <source>Twitter</source>
        <translation>트위터</translation>
    </message>
    <message>
        <source>Google+</source>
        <translation>Google+</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
    </message>
</context>
<context>
    <name>ShareLoadingWidget</name>
    <message>
        <source>Share Link</source>
        <translation>링크 공유</translation>
    </message>
    <message>
        <source>unknown Error</source>
        <translation>알 수 없는 오류</translation>
    </message>
    <message>
        <source>Do You Want To Stop The File Transfer?</source>
        <translation>파일 전송을 중지하시겠습니까?</translation>
    </message>
</context>
<context>
    <name>ShareView</name>
    <message>
        <source>Shared Links</source>
        <translation>공유 링크</translation>
    </message>
    <message>
        <source>Are You Sure You Want To Delete All History?</source>
        <translation>모든 기록을 삭제하시겠습니까?</translation>
    </message>
</context>
<context>
    <name>SlaveDragBG</name>
    <message>
        <source>Drop Files Here To Send</source>
        <translation>보낼 파일을 여기에 놓으세요</translation>
    </message>
</context>
<context>
    <name>SlaveHomeView</name>
    <message>
        <source>&lt;font&gt;Welcome To Trovanti!&lt;br&gt;Now You Can Send Files Across Any Platform.&lt;/font&gt;</source>
        <translation>&lt;font&gt;Trovanti에 오신 것을 환영합니다!&lt;br&gt;이제 어떤 플랫폼으로든 파일을 보낼 수 있습니다.&lt;/font&gt;</translation>
    </message>
    <message>
        <source>Other Platform</source>
        <translation>다른 플랫폼</translation>
    </message>
</context>
<context>
    <name>Toast</name>
    <message numerus="yes">
        <source>%n File(s)</source>
        <translation>
            <numerusform>파일 %n개</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TopBarDaylinkInfo</name>
    <message>
        <source>Expired</source>
        <translation>만료됨</translation>
    </message>
    <message>
        <source>Exp.%1h %2m</source>
        <translation>만료 %1시간 %2분</translation>
    </message>
    <message>
        <source>Share Link</source>
        <translation>링크 공유</translation>
    </message>
</context>
<context>
    <name>TopBarHistory</name>
    <message>
        <source>Delete This History</source>
        <translation>이 기록 삭제</translation>
    </message>
</context>
<context>
    <name>TopBarNotification</name>
    <message>
        <source>Loading...</source>
        <translation>불러오는 중...</translation>
    </message>
    <message>
        <source>Incoming Files</source>
        <translation>받을 파일</translation>
    </message>
</context>
<context>
    <name>TopBarTransTask</name>
    <message>
        <source>Sending...</source>
        <translation>보내는 중...</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>업로드 중...</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>다운로드 중...</translation>
    </message>
    <message>
        <source>Receiving...</source>
        <translation>받는 중...</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>불러오는 중...</translation>
    </message>
</context>
<context>
    <name>TotalFileInfo</name>
    <message numerus="yes">
        <source>%n File(s)</source>
        <translation>
            <numerusform>파일 %n개</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TransTaskCoreItem</name>
    <message>
        <source>Waiting For Confirmation</source>
        <translation>확인 대기 중</translation>
    </message>
    <message>
        <source>Stalled</source>
        <translation>멈춤</translation>
    </message>
</context>
<context>
    <name>TransTaskItem</name>
    <message>
        <source>Do You Want To Stop The File Transfer?</source>
        <translation>파일 전송을 중지하시겠습니까?</translation>
    </message>
</context>
<context>
    <name>TrayCreator</name>
    <message>
        <source>Menu</source>
        <translation>메뉴</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>열기</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
    </message>
    <message>
        <source>Trovanti</source>
        <translation>Trovanti</translation>
    </message>
</context>
<context>
    <name>UnReadLineItem</name>
    <message>
        <source>Unread Message</source>
        <translation>읽지 않은 메시지</translation>
    </message>
</context>
<context>
    <name>UpdateChecker</name>
    <message>
        <source>New version is available.
Do you want to update?
This program will close if you click yes.</source>
        <translation>새 버전이 있습니다.
업데이트하시겠습니까?
예를 누르면 프로그램이 종료됩니다.</translation>
    </message>
    <message>
        <source>There Is A File Being Sent.
Cancel The Transfer Before Updating?</source>
        <translation>보내는 중인 파일이 있습니다.
업데이트하기 전에 전송을 취소하시겠습니까?</translation>
    </message>
</context>
<context>
    <name>WaitRecverWidget</name>
    <message>
        <source>Waiting For Receiver</source>
        <translation>받는 사람을 기다리는 중</translation>
    </message>
    <message>
        <source>Share Link</source>
        <translation>링크 공유</translation>
    </message>
    <message>
        <source>&lt;font color=@text&gt;Please Let The Receiver Know The 6-Digit Key.&lt;br&gt;&lt;/font&gt;&lt;font color=@secondaryText&gt;After (&lt;/font&gt;&lt;font color=@accent&gt;%1&lt;/font&gt;&lt;font color=@secondaryText&gt;) The 6-Digit Key Will Expire.&lt;/font&gt;</source>
        <translation>&lt;font color=@text&gt;받는 사람에게 6자리 키를 알려 주세요.&lt;br&gt;&lt;/font&gt;&lt;font color=@secondaryText&gt;(&lt;/font&gt;&lt;font color=@accent&gt;%1&lt;/font&gt;&lt;font color=@secondaryText&gt;) 후에 6자리 키가 만료됩니다.&lt;/font&gt;</translation>
    </message>
    <message>
        <source>The Key Has Been Copied To Clipboard!</source>
        <translation>키가 클립보드에 복사되었습니다!</translation>
    </message>
    <message>
        <source>unknown Error</source>
        <translation>알 수 없는 오류</translation>
    </message>
    <message>
        <source>Do You Want To Stop The File Transfer?</source>
        <translation>파일 전송을 중지하시겠습니까?</translation>
    </message>
</context>
</TS>
