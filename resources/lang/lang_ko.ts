<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>CommandLine</name>
    <message>
        <source>Usage: %1 [--tray | --console | --device ID --files LIST]
Sends files to other devices with a short key.

  (no option)              open the main window
  --tray                   start in the system tray without a window
  --console                also write the log to standard output
  --device ID --files LIST send the files of LIST (separated by "|") to
                           the device ID ("*" for any device)
  --help                   show this help and exit
  --version                show the version and exit

A second start brings the running window to the front.
</source>
        <translation>사용법: %1 [--tray | --console | --device ID --files LIST]
짧은 키로 다른 기기에 파일을 보냅니다.

  (옵션 없음)              메인 창을 엽니다
  --tray                   창 없이 시스템 트레이에서 시작합니다
  --console                로그를 표준 출력에도 씁니다
  --device ID --files LIST LIST의 파일("|"로 구분)을 기기 ID로
                           보냅니다(아무 기기나: "*")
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
        <source>Signing In Is Not Available Yet</source>
        <translation>아직 로그인할 수 없습니다</translation>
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
    <name>ProxyAuthDialog</name>
    <message>
        <source>Proxy authentication</source>
        <translation>프록시 인증</translation>
    </message>
    <message>
        <source>The proxy server requires a user name and password.</source>
        <translation>프록시 서버에 사용자 이름과 비밀번호가 필요합니다.</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>사용자 이름</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>비밀번호</translation>
    </message>
</context>
<context>
    <name>ReceiveWidget</name>
    <message>
        <source>Input Key</source>
        <translation>키 입력</translation>
    </message>
    <message>
        <source>Receiving Is Not Available Yet</source>
        <translation>아직 받을 수 없습니다</translation>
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
    <name>SafeAppCloser</name>
    <message>
        <source>Are You Sure You Want To Cancel The Transfer?</source>
        <translation>전송을 취소하시겠습니까?</translation>
    </message>
</context>
<context>
    <name>SendFileWidget</name>
    <message>
        <source>Send Directly</source>
        <translation>바로 보내기</translation>
    </message>
    <message>
        <source>&lt;font color="#C6C6C6"&gt;Click Here Or Drag &amp; Drop&lt;br&gt;To Send Files&lt;/font&gt;</source>
        <translation>&lt;font color="#C6C6C6"&gt;여기를 클릭하거나 끌어다 놓아&lt;br&gt;파일을 보내세요&lt;/font&gt;</translation>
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
</context>
<context>
    <name>ShareView</name>
    <message>
        <source>Shared Links</source>
        <translation>공유 링크</translation>
    </message>
    <message>
        <source>No Shared Links</source>
        <translation>공유 링크가 없습니다</translation>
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
    <message>
        <source>%1 Files | %2 %3</source>
        <translation>파일 %1개 | %2 %3</translation>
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
</TS>