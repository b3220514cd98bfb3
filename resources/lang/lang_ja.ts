<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>AuthDialog</name>
    <message>
        <source>Proxy Authentication</source>
        <translation>プロキシ認証</translation>
    </message>
    <message>
        <source>To send files, you need to enter a username and password for the proxy.</source>
        <translation>ファイルを送信するには、プロキシのユーザー名とパスワードを入力する必要があります。</translation>
    </message>
    <message>
        <source>User Name</source>
        <translation>ユーザー名</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>パスワード</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Submit</source>
        <translation>送信</translation>
    </message>
</context>
<context>
    <name>BottomBarNotification</name>
    <message>
        <source>Receive</source>
        <translation>受信</translation>
    </message>
</context>
<context>
    <name>BottomBarTransTask</name>
    <message>
        <source>Pause</source>
        <translation>一時停止</translation>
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
        <translation>使い方: %1 [--tray | --console | --device ID --files LIST | FILE...]
短いキーでほかのデバイスにファイルを送ります。

  (オプションなし)         メインウィンドウを開きます
  --tray                   ウィンドウを出さずにシステムトレイで起動します
  --console                ログを標準出力にも書きます
  --device ID --files LIST LIST のファイル（&quot;|&quot; 区切り）をデバイス ID に
                           送ります（どのデバイスでもよいときは &quot;*&quot;）
  FILE...                  これらのファイルとフォルダーをキーで送ります
  --help                   このヘルプを表示して終了します
  --version                バージョンを表示して終了します

2 回目に起動すると、実行中のウィンドウが前面に出ます。
</translation>
    </message>
</context>
<context>
    <name>CustomPopUpWidget</name>
    <message>
        <source>Yes</source>
        <translation>はい</translation>
    </message>
    <message>
        <source>No</source>
        <translation>いいえ</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
</context>
<context>
    <name>DaylinkLinkURL</name>
    <message>
        <source>The Key Has Been Copied To Clipboard!</source>
        <translation>キーがクリップボードにコピーされました！</translation>
    </message>
    <message>
        <source>The Key Is Expired</source>
        <translation>キーの有効期限が切れています</translation>
    </message>
    <message>
        <source>Click To Copy The Link</source>
        <translation>クリックでリンクをコピー</translation>
    </message>
</context>
<context>
    <name>DeleteUserWidget</name>
    <message>
        <source>Input Incorrect Password</source>
        <translation>パスワードが正しくありません</translation>
    </message>
    <message>
        <source>Network Error</source>
        <translation>ネットワークエラー</translation>
    </message>
    <message>
        <source>Unknown Error</source>
        <translation>不明なエラー</translation>
    </message>
    <message>
        <source>Delete Your Account</source>
        <translation>アカウントを削除</translation>
    </message>
    <message>
        <source>You really don&apos;t want to use this great ID anymore? This makes us sad but we&apos;ll hold back the tears and help.

If you terminate this account, all of the information listed below will be deleted and will be unrecoverable from this point forward.</source>
        <translation>この素敵なIDを本当にもう使わないのですか？とても残念ですが、涙をこらえてお手伝いします。

このアカウントを解約すると、以下に挙げるすべての情報が削除され、今後復元することはできません。</translation>
    </message>
    <message>
        <source>&lt;span style=&apos;font-size:%1pt; color:@text;&apos;&gt;Delete List&lt;/span&gt;&lt;br&gt;&lt;span style=&apos;font-size:%2pt; color:@secondaryText;&apos;&gt;- My Profile(Email Address, Profile Picture)&lt;br&gt;- My Device List&lt;/span&gt;</source>
        <translation>&lt;span style=&apos;font-size:%1pt; color:@text;&apos;&gt;削除リスト&lt;/span&gt;&lt;br&gt;&lt;span style=&apos;font-size:%2pt; color:@secondaryText;&apos;&gt;- マイプロフィール（メールアドレス、プロフィール写真）&lt;br&gt;- マイデバイスリスト&lt;/span&gt;</translation>
    </message>
    <message>
        <source>Please Enter Your Password To Confirm</source>
        <translation>確認のためパスワードを入力してください</translation>
    </message>
    <message>
        <source>Original Password</source>
        <translation>現在のパスワード</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>確認</translation>
    </message>
</context>
<context>
    <name>DesktopNotifier</name>
    <message>
        <source>%1 sent you files</source>
        <translation>%1 さんからファイルが届きました</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s)</source>
        <translation>
            <numerusform>%n ファイル</numerusform>
        </translation>
    </message>
    <message>
        <source>Show</source>
        <translation>表示</translation>
    </message>
    <message>
        <source>Receive</source>
        <translation>受け取る</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>フォルダーを開く</translation>
    </message>
    <message>
        <source>Files received</source>
        <translation>ファイルを受け取りました</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) received</source>
        <translation>
            <numerusform>%n 個のファイルを受け取りました</numerusform>
        </translation>
    </message>
    <message>
        <source>Files sent</source>
        <translation>ファイルを送りました</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) sent</source>
        <translation>
            <numerusform>%n 個のファイルを送りました</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DownloadCountLabel</name>
    <message numerus="yes">
        <source>Downloaded %n Time(s)</source>
        <translation>
            <numerusform>%n 回ダウンロードされました</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ExpTimeText</name>
    <message>
        <source>Expired</source>
        <translation>期限切れ</translation>
    </message>
    <message>
        <source>Exp.%1h %2m</source>
        <translation>残り%1時間%2分</translation>
    </message>
    <message>
        <source>Exp.%1Days</source>
        <translation>残り%1日</translation>
    </message>
</context>
<context>
    <name>FailureReason</name>
    <message>
        <source>The Service Refused This Application</source>
        <translation>サービスがこのアプリケーションを拒否しました</translation>
    </message>
    <message>
        <source>The Service Gave An Answer That Is Not Understood</source>
        <translation>サービスの応答を理解できません</translation>
    </message>
    <message>
        <source>Network Error</source>
        <translation>ネットワークエラー</translation>
    </message>
    <message>
        <source>The Proxy Asks For A User Name And Password</source>
        <translation>プロキシにユーザー名とパスワードが必要です</translation>
    </message>
    <message>
        <source>Please Log In First</source>
        <translation>先にログインしてください</translation>
    </message>
    <message>
        <source>The Service Refused The Credentials Of This Device</source>
        <translation>サービスがこのデバイスの認証情報を拒否しました</translation>
    </message>
    <message>
        <source>Too Many Attempts, Please Try Again Later</source>
        <translation>試行回数が多すぎます。しばらくしてから再試行してください</translation>
    </message>
    <message>
        <source>The Key(%1) Has Expired</source>
        <translation>キー(%1)の有効期限が切れました</translation>
    </message>
    <message>
        <source>Invalid Key</source>
        <translation>無効なキー</translation>
    </message>
    <message>
        <source>The Receive Folder Cannot Be Written</source>
        <translation>受信フォルダーに書き込めません</translation>
    </message>
    <message>
        <source>Not Enough Disk Space In The Receive Folder</source>
        <translation>受信フォルダーのディスク容量が足りません</translation>
    </message>
    <message>
        <source>A File Name Was Refused Because It Leads Outside The Receive Folder</source>
        <translation>受信フォルダーの外を指すファイル名を拒否しました</translation>
    </message>
    <message>
        <source>A Received File Could Not Be Put In Place</source>
        <translation>受信したファイルを所定の場所に置けませんでした</translation>
    </message>
    <message>
        <source>The Sender Stopped The Transfer</source>
        <translation>送信者が転送を中止しました</translation>
    </message>
    <message>
        <source>A File To Send No Longer Exists</source>
        <translation>送信するファイルがもうありません</translation>
    </message>
    <message>
        <source>The Receiver Stopped The Transfer</source>
        <translation>受信者が転送を中止しました</translation>
    </message>
    <message>
        <source>The Connection To The Other Device Was Lost</source>
        <translation>相手のデバイスとの接続が切れました</translation>
    </message>
    <message>
        <source>The Other Device Gave An Answer That Is Not Understood</source>
        <translation>相手のデバイスの応答を理解できません</translation>
    </message>
    <message>
        <source>Cannot Write To The Receive Folder: No Permission</source>
        <translation>受信フォルダーに書き込めません: 権限がありません</translation>
    </message>
    <message>
        <source>Cannot Write To The Receive Folder: It Is Read-Only</source>
        <translation>受信フォルダーに書き込めません: 読み取り専用です</translation>
    </message>
    <message>
        <source>The Receiver Could Not Store The Files: Disk Full</source>
        <translation>受信者がファイルを保存できませんでした: ディスクの空き容量が不足しています</translation>
    </message>
    <message>
        <source>The Receiver Could Not Store The Files: No Permission</source>
        <translation>受信者がファイルを保存できませんでした: 権限がありません</translation>
    </message>
    <message>
        <source>The Receiver Could Not Store The Files: Read-Only</source>
        <translation>受信者がファイルを保存できませんでした: 読み取り専用です</translation>
    </message>
    <message>
        <source>The Receiver Never Confirmed The Files</source>
        <translation>受信者がファイルの受信を確認しませんでした</translation>
    </message>
    <message numerus="yes">
        <source>%n second(s)</source>
        <translation>
            <numerusform>%n秒</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n minute(s)</source>
        <translation>
            <numerusform>%n分</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hour(s)</source>
        <translation>
            <numerusform>%n時間</numerusform>
        </translation>
    </message>
    <message>
        <source>Too many attempts. Try again in %1.</source>
        <translation>試行が多すぎます。%1後にお試しください</translation>
    </message>
    <message>
        <source>The service is busy. Try again in %1.</source>
        <translation>混雑しています。%1後にお試しください</translation>
    </message>
</context>
<context>
    <name>FileStatItem</name>
    <message>
        <source>Canceled</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>失敗</translation>
    </message>
    <message>
        <source>File Does Not Exist</source>
        <translation>ファイルが存在しません</translation>
    </message>
</context>
<context>
    <name>HistoryOutcome</name>
    <message>
        <source>Completed</source>
        <translation>完了しました</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>一時停止</translation>
    </message>
    <message>
        <source>Other Party Paused</source>
        <translation>相手が一時停止しました</translation>
    </message>
    <message>
        <source>Fail</source>
        <translation>失敗</translation>
    </message>
</context>
<context>
    <name>LinkSharingTermsDialog</name>
    <message>
        <source>Velora Link Sharing Terms</source>
        <translation>Velora リンク共有規約</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>同意する</translation>
    </message>
</context>
<context>
    <name>LoadHistoryItem</name>
    <message>
        <source>Are You Sure You Want To Delete This? If Deleted, It Can No Longer Be Downloaded.</source>
        <translation>削除しますか？削除するとダウンロードできなくなります。</translation>
    </message>
    <message>
        <source>Are You Sure You Want To Delete This? If Deleted, The Other Party Cannot Download It.</source>
        <translation>削除しますか？削除すると相手はダウンロードできません。</translation>
    </message>
    <message>
        <source>Are You Sure You Want To Delete This History?</source>
        <translation>この履歴を削除しますか？</translation>
    </message>
</context>
<context>
    <name>LoginPopUpWidget</name>
    <message>
        <source>Login</source>
        <translation>ログイン</translation>
    </message>
    <message>
        <source>Email Address</source>
        <translation>メールアドレス</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>パスワード</translation>
    </message>
    <message>
        <source>Enter A Valid Email Format</source>
        <translation>正しい形式のメールアドレスを入力してください</translation>
    </message>
    <message>
        <source>Password Is At Least 8 Characters</source>
        <translation>パスワードは 8 文字以上です</translation>
    </message>
    <message>
        <source>Remember Account</source>
        <translation>アカウントを記憶する</translation>
    </message>
    <message>
        <source>By Signing Up, You Agree To the</source>
        <translation>登録すると、次に同意したことになります：</translation>
    </message>
    <message>
        <source>Terms Of Service &amp; Privacy Policy</source>
        <translation>利用規約とプライバシーポリシー</translation>
    </message>
    <message>
        <source>Sign Up</source>
        <translation>登録</translation>
    </message>
    <message>
        <source>Forgot Your Password?</source>
        <translation>パスワードをお忘れですか？</translation>
    </message>
    <message>
        <source>Create Account</source>
        <translation>アカウント作成</translation>
    </message>
    <message>
        <source>Incorrect Email Or Password</source>
        <translation>メールアドレスまたはパスワードが正しくありません</translation>
    </message>
    <message>
        <source>Your Email Already Exists</source>
        <translation>このメールアドレスは既に登録されています</translation>
    </message>
    <message>
        <source>Invalid User Name</source>
        <translation>無効なユーザー名です</translation>
    </message>
</context>
<context>
    <name>LogoutWidget</name>
    <message>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Log Out</source>
        <translation>ログアウト</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>ログイン</translation>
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
        <translation>不明</translation>
    </message>
</context>
<context>
    <name>MasterHomeItem</name>
    <message>
        <source>SEND</source>
        <translation>送信</translation>
    </message>
    <message>
        <source>RECEIVE</source>
        <translation>受信</translation>
    </message>
    <message>
        <source>Send to Devices</source>
        <translation>デバイスに送る</translation>
    </message>
</context>
<context>
    <name>MasterList</name>
    <message>
        <source>No Recent Device Found.</source>
        <translation>最近のデバイスはありません。</translation>
    </message>
    <message>
        <source>Send Files now.</source>
        <translation>今すぐファイルを送りましょう。</translation>
    </message>
</context>
<context>
    <name>MasterMenu</name>
    <message>
        <source>Send Files</source>
        <translation>ファイルを送信</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Are You Sure You Want to Remove This Recent Device?</source>
        <translation>この最近のデバイスを一覧から削除しますか？</translation>
    </message>
</context>
<context>
    <name>MiddleBarHistory</name>
    <message>
        <source>Files Have Been Successfully Downloaded To Device</source>
        <translation>ファイルはデバイスにダウンロードされました</translation>
    </message>
    <message>
        <source>6-Digit Key Transferred</source>
        <translation>6桁のキーで転送しました</translation>
    </message>
</context>
<context>
    <name>NotificationItem</name>
    <message>
        <source>Are You Sure You Want To Delete The Incoming File?</source>
        <translation>受信ファイルを削除しますか？</translation>
    </message>
</context>
<context>
    <name>OpenFolderButton</name>
    <message>
        <source>Open Folder</source>
        <translation>フォルダを開く</translation>
    </message>
    <message>
        <source>Folder Does Not Exist</source>
        <translation>フォルダが存在しません</translation>
    </message>
</context>
<context>
    <name>ProfileThumbWidget</name>
    <message>
        <source>Unsupported File Type</source>
        <translation>サポートされていないファイル形式です</translation>
    </message>
</context>
<context>
    <name>PushCommentWidget</name>
    <message>
        <source>Unknown</source>
        <translation>不明</translation>
    </message>
    <message>
        <source>With Comments</source>
        <translation>コメント付き</translation>
    </message>
    <message>
        <source>Accept Now Or It Will Expire Soon!</source>
        <translation>今すぐ受け取らないとまもなく期限切れになります！</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>送信</translation>
    </message>
</context>
<context>
    <name>ReceiveWidget</name>
    <message>
        <source>Input Key</source>
        <translation>キーを入力</translation>
    </message>
    <message>
        <source>A Key Has 6 Digits, For Example 123 456</source>
        <translation>キーは 6 桁の数字です（例: 123 456）</translation>
    </message>
</context>
<context>
    <name>ReceivedBar</name>
    <message>
        <source>Received</source>
        <translation>受信済み</translation>
    </message>
    <message>
        <source>Not Yet Received</source>
        <translation>未受信</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>不明</translation>
    </message>
</context>
<context>
    <name>Receiver</name>
    <message>
        <source>Network Error</source>
        <translation>ネットワークエラー</translation>
    </message>
    <message>
        <source>Upload Incomplete, Ask Other Party to Reupload</source>
        <translation>アップロードが完了していません。相手に再アップロードを依頼してください</translation>
    </message>
    <message>
        <source>Unknown Device</source>
        <translation>不明なデバイス</translation>
    </message>
    <message>
        <source>error writing transfer information</source>
        <translation>転送情報を書き込めませんでした</translation>
    </message>
</context>
<context>
    <name>RecvFolderChecker</name>
    <message>
        <source>No Receiving Path Selected.
Please Select A Folder.</source>
        <translation>受信フォルダーが選ばれていません。
フォルダーを選んでください。</translation>
    </message>
    <message>
        <source>Open Directory</source>
        <translation>フォルダーを開く</translation>
    </message>
    <message>
        <source>Folder Is Unavailable For Use</source>
        <translation>このフォルダーは使用できません</translation>
    </message>
</context>
<context>
    <name>ResumeBar</name>
    <message>
        <source>Reupload</source>
        <translation>再アップロード</translation>
    </message>
    <message>
        <source>Resend</source>
        <translation>再送信</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>再開</translation>
    </message>
    <message>
        <source>No File Information To Resend</source>
        <translation>再送信するファイル情報がありません</translation>
    </message>
    <message>
        <source>The Action Can&apos;t Be Completed Because The Files Are Deleted Or Changed.</source>
        <translation>ファイルが削除または変更されたため、操作を完了できません。</translation>
    </message>
    <message>
        <source>No Key To Resume</source>
        <translation>再送信するキーがありません</translation>
    </message>
    <message>
        <source>No key to resume</source>
        <translation>再開するキーがありません</translation>
    </message>
</context>
<context>
    <name>RoomBottomBar</name>
    <message>
        <source>Click Here Or Drag &amp; Drop To Send Files</source>
        <translation>ここをクリックするか、ドラッグ＆ドロップしてファイルを送信</translation>
    </message>
</context>
<context>
    <name>RoomTopBar</name>
    <message>
        <source>Unknown</source>
        <translation>不明</translation>
    </message>
    <message>
        <source>Are You Sure You Want To Delete All History?</source>
        <translation>すべての履歴を削除しますか？</translation>
    </message>
</context>
<context>
    <name>RouteText</name>
    <message>
        <source>Encrypted</source>
        <translation>暗号化あり</translation>
    </message>
    <message>
        <source>Not Encrypted</source>
        <translation>暗号化なし</translation>
    </message>
    <message>
        <source>Direct and Relay</source>
        <translation>直接と中継</translation>
    </message>
    <message>
        <source>Direct (%1) and Relay</source>
        <translation>直接（%1）と中継</translation>
    </message>
    <message>
        <source>Relay</source>
        <translation>中継</translation>
    </message>
    <message>
        <source>Direct</source>
        <translation>直接</translation>
    </message>
    <message>
        <source>Direct, %1</source>
        <translation>直接、%1</translation>
    </message>
</context>
<context>
    <name>SafeAppCloser</name>
    <message>
        <source>Are You Sure You Want To Cancel The Transfer?</source>
        <translation>転送をキャンセルしますか？</translation>
    </message>
</context>
<context>
    <name>SelectProfileThumbWidget</name>
    <message>
        <source>Edit Profile Picture</source>
        <translation>プロフィール写真の編集</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
</context>
<context>
    <name>SendEmptyListView</name>
    <message>
        <source>&lt;font color=&quot;@faintText&quot;&gt;Click Here Or Drag &amp; Drop&lt;br&gt;To Send Files&lt;/font&gt;</source>
        <translation>&lt;font color=&quot;@faintText&quot;&gt;ここをクリックするかドラッグ＆ドロップして&lt;br&gt;ファイルを送信&lt;/font&gt;</translation>
    </message>
</context>
<context>
    <name>SendFileAdder</name>
    <message>
        <source>Unknown Device</source>
        <translation>不明なデバイス</translation>
    </message>
    <message>
        <source>%1 is not a file or directory type</source>
        <translation>%1 はファイルでもフォルダーでもありません</translation>
    </message>
    <message>
        <source>Accept Now Or It Will Expire soon!</source>
        <translation>今すぐ受け取らないとまもなく期限切れになります！</translation>
    </message>
</context>
<context>
    <name>SendFileListUnit</name>
    <message>
        <source>Files</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>フォルダー</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>リセット</translation>
    </message>
    <message>
        <source>%1 is not a file or directory type</source>
        <translation>%1 はファイルでもフォルダーでもありません</translation>
    </message>
</context>
<context>
    <name>SendFileWidget</name>
    <message>
        <source>Send Directly</source>
        <translation>直接送信</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>送信</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>不明</translation>
    </message>
    <message>
        <source>With Comments</source>
        <translation>メッセージを添える</translation>
    </message>
    <message>
        <source>Accept Now Or It Will Expire Soon!</source>
        <translation>今すぐ受け取らないとまもなく期限切れになります！</translation>
    </message>
    <message>
        <source>No Files To Send</source>
        <translation>送信するファイルがありません</translation>
    </message>
    <message>
        <source>The Maximum Size For Transfer Is 20GB</source>
        <translation>転送できる最大サイズは 20GB です</translation>
    </message>
    <message>
        <source>Unknown Error</source>
        <translation>不明なエラー</translation>
    </message>
</context>
<context>
    <name>SendTotalFile</name>
    <message>
        <source>Total</source>
        <translation>合計</translation>
    </message>
    <message numerus="yes">
        <source>%n Folder(s)</source>
        <translation>
            <numerusform>%n フォルダー</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n File(s)</source>
        <translation>
            <numerusform>%n ファイル</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Sender</name>
    <message>
        <source>Unknown Error</source>
        <translation>不明なエラー</translation>
    </message>
    <message>
        <source>Canceled</source>
        <translation>キャンセルされました</translation>
    </message>
    <message>
        <source>error writing transfer information</source>
        <translation>転送情報を書き込めませんでした</translation>
    </message>
</context>
<context>
    <name>SettingInfoPage</name>
    <message>
        <source>New Version Is Available.
Do You Want To Update?
This Program Will Close If You Click Yes.</source>
        <translation>新しいバージョンがあります。
アップデートしますか？
はいを押すとプログラムが終了します。</translation>
    </message>
    <message>
        <source>No Update Found.
You Already Have The Lastest Version.</source>
        <translation>アップデートはありません。
既に最新バージョンです。</translation>
    </message>
    <message>
        <source>Trovanti For Linux</source>
        <translation>Trovanti for Linux</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>バージョン %1</translation>
    </message>
    <message>
        <source>Tell A Friend</source>
        <translation>友達に教える</translation>
    </message>
    <message>
        <source>Trovanti Platform</source>
        <translation>Trovanti プラットフォーム</translation>
    </message>
    <message>
        <source>Trovanti Social Channels</source>
        <translation>Trovanti ソーシャルチャンネル</translation>
    </message>
    <message>
        <source>Check For Update</source>
        <translation>アップデートを確認</translation>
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
        <translation>モバイルアプリ</translation>
    </message>
    <message>
        <source>Desktop App</source>
        <translation>デスクトップアプリ</translation>
    </message>
    <message>
        <source>YouTube</source>
        <translation>YouTube</translation>
    </message>
    <message>
        <source>Official Website</source>
        <translation>公式サイト</translation>
    </message>
    <message>
        <source>Contact</source>
        <translation>お問い合わせ</translation>
    </message>
    <message>
        <source>FAQ</source>
        <translation>よくある質問</translation>
    </message>
    <message>
        <source>Terms of Service &amp;&amp; Privacy Policy</source>
        <translation>利用規約 &amp;&amp; プライバシーポリシー</translation>
    </message>
</context>
<context>
    <name>SettingPreferencePage</name>
    <message>
        <source>Open Directory</source>
        <translation>フォルダーを開く</translation>
    </message>
    <message>
        <source>Folder is unavailable for use</source>
        <translation>このフォルダーは使用できません</translation>
    </message>
    <message>
        <source>Receive</source>
        <translation>受信</translation>
    </message>
    <message>
        <source>Overwrite Existing File (Skip The Same File Name/Size)</source>
        <translation>既存のファイルを上書き（同じ名前・サイズのファイルはスキップ）</translation>
    </message>
    <message>
        <source>Preserve Original File Timestamp</source>
        <translation>元のファイルのタイムスタンプを保持</translation>
    </message>
    <message>
        <source>Make Desktop Discoverable</source>
        <translation>このデスクトップを近くのデバイスから検出可能にする</translation>
    </message>
    <message>
        <source>Download Path</source>
        <translation>ダウンロード先</translation>
    </message>
    <message>
        <source>Change Folder</source>
        <translation>フォルダーを変更</translation>
    </message>
    <message>
        <source>System</source>
        <translation>システム</translation>
    </message>
    <message>
        <source>Launch Trovanti At System Boot</source>
        <translation>システム起動時に Trovanti を起動</translation>
    </message>
    <message>
        <source>Close Button Moves Trovanti To Tray</source>
        <translation>閉じるボタンで Trovanti をトレイに格納</translation>
    </message>
    <message>
        <source>Show Notification Pop-Up</source>
        <translation>通知ポップアップを表示</translation>
    </message>
    <message>
        <source>Send Anonymous Usage Statistics</source>
        <translation>匿名の使用統計を送る</translation>
    </message>
</context>
<context>
    <name>SettingProfilePage</name>
    <message>
        <source>Device Profile</source>
        <translation>デバイスプロフィール</translation>
    </message>
    <message>
        <source>Profile Name</source>
        <translation>プロフィール名</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>アカウント</translation>
    </message>
    <message>
        <source>User ID</source>
        <translation>ユーザーID</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>パスワード</translation>
    </message>
    <message>
        <source>Delete Your Account</source>
        <translation>アカウントを削除</translation>
    </message>
    <message>
        <source>New Password</source>
        <translation>新しいパスワード</translation>
    </message>
</context>
<context>
    <name>SettingWidget</name>
    <message>
        <source>Setting</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>It Has Been Applied</source>
        <translation>適用しました</translation>
    </message>
    <message>
        <source>Invalid Profile</source>
        <translation>無効なプロフィールです</translation>
    </message>
    <message>
        <source>Password&apos;s Length Must Be At Least 8 Characters Long</source>
        <translation>パスワードは8文字以上必要です</translation>
    </message>
    <message>
        <source>Error Changing Password</source>
        <translation>パスワード変更エラー</translation>
    </message>
    <message>
        <source>Profile &amp;&amp; Account</source>
        <translation>プロフィール &amp;&amp; アカウント</translation>
    </message>
    <message>
        <source>Preference</source>
        <translation>環境設定</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>情報</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>適用</translation>
    </message>
</context>
<context>
    <name>ShareLinkSelect</name>
    <message>
        <source>Share Link</source>
        <translation>リンク共有</translation>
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
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
</context>
<context>
    <name>ShareLoadingWidget</name>
    <message>
        <source>Share Link</source>
        <translation>リンク共有</translation>
    </message>
    <message>
        <source>unknown Error</source>
        <translation>不明なエラー</translation>
    </message>
    <message>
        <source>Do You Want To Stop The File Transfer?</source>
        <translation>ファイル転送を中止しますか？</translation>
    </message>
</context>
<context>
    <name>ShareView</name>
    <message>
        <source>Shared Links</source>
        <translation>共有リンク</translation>
    </message>
    <message>
        <source>Are You Sure You Want To Delete All History?</source>
        <translation>すべての履歴を削除しますか？</translation>
    </message>
</context>
<context>
    <name>SlaveDragBG</name>
    <message>
        <source>Drop Files Here To Send</source>
        <translation>送信するファイルをここにドロップ</translation>
    </message>
</context>
<context>
    <name>SlaveHomeView</name>
    <message>
        <source>&lt;font&gt;Welcome To Trovanti!&lt;br&gt;Now You Can Send Files Across Any Platform.&lt;/font&gt;</source>
        <translation>&lt;font&gt;Trovantiへようこそ！&lt;br&gt;どのプラットフォームにもファイルを送れます。&lt;/font&gt;</translation>
    </message>
    <message>
        <source>Other Platform</source>
        <translation>ほかのプラットフォーム</translation>
    </message>
</context>
<context>
    <name>Toast</name>
    <message numerus="yes">
        <source>%n File(s)</source>
        <translation>
            <numerusform>%n ファイル</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TopBarDaylinkInfo</name>
    <message>
        <source>Expired</source>
        <translation>期限切れ</translation>
    </message>
    <message>
        <source>Exp.%1h %2m</source>
        <translation>残り%1時間%2分</translation>
    </message>
    <message>
        <source>Share Link</source>
        <translation>リンクを共有</translation>
    </message>
</context>
<context>
    <name>TopBarHistory</name>
    <message>
        <source>Delete This History</source>
        <translation>この履歴を削除</translation>
    </message>
</context>
<context>
    <name>TopBarNotification</name>
    <message>
        <source>Loading...</source>
        <translation>読み込み中...</translation>
    </message>
    <message>
        <source>Incoming Files</source>
        <translation>受信ファイル</translation>
    </message>
</context>
<context>
    <name>TopBarTransTask</name>
    <message>
        <source>Sending...</source>
        <translation>送信中...</translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation>アップロード中...</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>ダウンロード中...</translation>
    </message>
    <message>
        <source>Receiving...</source>
        <translation>受信中...</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>読み込み中...</translation>
    </message>
</context>
<context>
    <name>TotalFileInfo</name>
    <message numerus="yes">
        <source>%n File(s)</source>
        <translation>
            <numerusform>%n ファイル</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TransTaskCoreItem</name>
    <message>
        <source>Waiting For Confirmation</source>
        <translation>確認を待っています</translation>
    </message>
    <message>
        <source>Stalled</source>
        <translation>停止中</translation>
    </message>
</context>
<context>
    <name>TransTaskItem</name>
    <message>
        <source>Do You Want To Stop The File Transfer?</source>
        <translation>ファイル転送を中止しますか？</translation>
    </message>
</context>
<context>
    <name>TrayCreator</name>
    <message>
        <source>Menu</source>
        <translation>メニュー</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>開く</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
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
        <translation>未読メッセージ</translation>
    </message>
</context>
<context>
    <name>UpdateChecker</name>
    <message>
        <source>New version is available.
Do you want to update?
This program will close if you click yes.</source>
        <translation>新しいバージョンがあります。
更新しますか？
「はい」を押すとプログラムが終了します。</translation>
    </message>
    <message>
        <source>There Is A File Being Sent.
Cancel The Transfer Before Updating?</source>
        <translation>送信中のファイルがあります。
更新する前に転送をキャンセルしますか？</translation>
    </message>
</context>
<context>
    <name>WaitRecverWidget</name>
    <message>
        <source>Waiting For Receiver</source>
        <translation>受信者を待っています</translation>
    </message>
    <message>
        <source>Share Link</source>
        <translation>リンク共有</translation>
    </message>
    <message>
        <source>&lt;font color=@text&gt;Please Let The Receiver Know The 6-Digit Key.&lt;br&gt;&lt;/font&gt;&lt;font color=@secondaryText&gt;After (&lt;/font&gt;&lt;font color=@accent&gt;%1&lt;/font&gt;&lt;font color=@secondaryText&gt;) The 6-Digit Key Will Expire.&lt;/font&gt;</source>
        <translation>&lt;font color=@text&gt;受信者に 6 桁のキーを伝えてください。&lt;br&gt;&lt;/font&gt;&lt;font color=@secondaryText&gt;(&lt;/font&gt;&lt;font color=@accent&gt;%1&lt;/font&gt;&lt;font color=@secondaryText&gt;) 後に 6 桁のキーは期限切れになります。&lt;/font&gt;</translation>
    </message>
    <message>
        <source>The Key Has Been Copied To Clipboard!</source>
        <translation>キーをクリップボードにコピーしました！</translation>
    </message>
    <message>
        <source>unknown Error</source>
        <translation>不明なエラー</translation>
    </message>
    <message>
        <source>Do You Want To Stop The File Transfer?</source>
        <translation>ファイル転送を中止しますか？</translation>
    </message>
</context>
</TS>
