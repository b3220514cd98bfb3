/*
 * Declares one runner per test class, each taking the program's argc and argv and returning its
 * QTest status, and gathers them with their names in one table. TROVANTI_SUITE builds each table
 * entry from a bare name, so the string a runner is chosen by and the function it calls come from
 * the same word. The table's order is the order of a whole run, which is not quite the order of
 * the declarations. A name in the table without a matching declared runner stops the build.
 */
#pragma once

// Each test class of the binary registers one runner here; main.cpp runs them in turn, or only the
// one named on the command line (CMake registers one CTest entry per runner found in this file).
int runGlobalConfigTests(int argc, char** argv);
int runPasswordEncoderTests(int argc, char** argv);
int runLunchOnBootTests(int argc, char** argv);
int runLogTests(int argc, char** argv);
int runGASenderTests(int argc, char** argv);
int runSingleAppTests(int argc, char** argv);
int runSingleInstanceTests(int argc, char** argv);
int runTaskOptionTests(int argc, char** argv);
int runTaskManagerTests(int argc, char** argv);
int runTaskProxyTests(int argc, char** argv);
int runTransFileStateTests(int argc, char** argv);
int runTransFileMakerTests(int argc, char** argv);
int runTransferTaskTests(int argc, char** argv);
int runSqlTests(int argc, char** argv);
int runHistoryTests(int argc, char** argv);
int runPeerDevNotificationTests(int argc, char** argv);
int runPictureTests(int argc, char** argv);
int runHistoryRecordingTests(int argc, char** argv);
int runWidgetKitTests(int argc, char** argv);
int runMainWindowTests(int argc, char** argv);
int runSendFlowTests(int argc, char** argv);
int runReceiveFlowTests(int argc, char** argv);
int runRecptKeyListenerTests(int argc, char** argv);
int runSignInStateTests(int argc, char** argv);
int runPushToTrayTests(int argc, char** argv);
// Declared after PushToTray, but the table runs ShareLinks later, after RoomFlows.
int runShareLinksTests(int argc, char** argv);
int runCardTextsTests(int argc, char** argv);
int runLiveCardTests(int argc, char** argv);
int runHistoryCardTests(int argc, char** argv);
int runNotificationCardTests(int argc, char** argv);
int runRoomsTests(int argc, char** argv);
int runDeviceListTests(int argc, char** argv);
int runRoomFlowsTests(int argc, char** argv);
int runAccountDialogsTests(int argc, char** argv);
int runSettingsDialogTests(int argc, char** argv);
int runFailureCausesTests(int argc, char** argv);
int runDesktopPushTests(int argc, char** argv);
int runDesktopNotifierTests(int argc, char** argv);
int runAccountAtRestTests(int argc, char** argv);
int runPushedReceiveTests(int argc, char** argv);
int runClientRestartTests(int argc, char** argv);
int runReceiveResumeTests(int argc, char** argv);
int runSenderOutcomeTests(int argc, char** argv);
int runTryAgainTests(int argc, char** argv);
int runExistingFileKeptTests(int argc, char** argv);
int runQuickStartTests(int argc, char** argv);

using SuiteRunner = int (*)(int, char**);
// One table entry: name is the literal the macro makes from the suite's word, and run is the
// function it calls with the command line.
struct Suite {
    const char* name;
    SuiteRunner run;
};

// The word is both stringized and pasted, so TROVANTI_SUITE(Log) becomes Suite { "Log",
// runLogTests }; a word with no runLogTests-style declaration above fails to compile.
#define TROVANTI_SUITE(name) \
    Suite { #name, run##name##Tests }

// Every runner, in the order a whole run takes them.
inline constexpr Suite allSuites[] = {
    TROVANTI_SUITE(GlobalConfig),     TROVANTI_SUITE(PasswordEncoder),
    TROVANTI_SUITE(LunchOnBoot),      TROVANTI_SUITE(Log),
    TROVANTI_SUITE(GASender),         TROVANTI_SUITE(SingleApp),
    TROVANTI_SUITE(SingleInstance),   TROVANTI_SUITE(TaskOption),
    TROVANTI_SUITE(TaskManager),      TROVANTI_SUITE(TaskProxy),
    TROVANTI_SUITE(TransFileState),   TROVANTI_SUITE(TransFileMaker),
    TROVANTI_SUITE(TransferTask),     TROVANTI_SUITE(Sql),
    TROVANTI_SUITE(History),          TROVANTI_SUITE(PeerDevNotification),
    TROVANTI_SUITE(Picture),          TROVANTI_SUITE(HistoryRecording),
    TROVANTI_SUITE(WidgetKit),        TROVANTI_SUITE(MainWindow),
    TROVANTI_SUITE(SendFlow),         TROVANTI_SUITE(ReceiveFlow),
    TROVANTI_SUITE(RecptKeyListener), TROVANTI_SUITE(SignInState),
    TROVANTI_SUITE(PushToTray),       TROVANTI_SUITE(CardTexts),
    TROVANTI_SUITE(LiveCard),         TROVANTI_SUITE(HistoryCard),
    TROVANTI_SUITE(NotificationCard), TROVANTI_SUITE(Rooms),
    TROVANTI_SUITE(DeviceList),       TROVANTI_SUITE(RoomFlows),
    TROVANTI_SUITE(ShareLinks),       TROVANTI_SUITE(AccountDialogs),
    TROVANTI_SUITE(SettingsDialog),   TROVANTI_SUITE(FailureCauses),
    TROVANTI_SUITE(DesktopPush),      TROVANTI_SUITE(DesktopNotifier),
    TROVANTI_SUITE(AccountAtRest),    TROVANTI_SUITE(PushedReceive),
    TROVANTI_SUITE(ClientRestart),    TROVANTI_SUITE(ReceiveResume),
    TROVANTI_SUITE(SenderOutcome),    TROVANTI_SUITE(TryAgain),
    TROVANTI_SUITE(ExistingFileKept), TROVANTI_SUITE(QuickStart),
};
