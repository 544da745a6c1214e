<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>koru</name>
    <message>
        <source>かな</source>
        <translation>Kana</translation>
    </message>
    <message>
        <source>ローマ字</source>
        <translation>Romaji</translation>
    </message>
    <message>
        <source>コード</source>
        <translation>Code input</translation>
    </message>
    <message>
        <source>ひらがな</source>
        <translation>Hiragana</translation>
    </message>
    <message>
        <source>全角</source>
        <translation>Full width</translation>
    </message>
    <message>
        <source>読み取り専用</source>
        <translation>Read-only</translation>
    </message>
    <message>
        <source>ユーザーの意図する動作でない場合には
ウイルスの疑いがあります。</source>
        <translation>If you did not mean this to happen,
it may be a virus.</translation>
    </message>
    <message>
        <source>この書き込みを許可しますか？</source>
        <translation>Allow this write?</translation>
    </message>
    <message>
        <source>許可する</source>
        <translation>Allow</translation>
    </message>
    <message>
        <source>許可しない</source>
        <translation>Refuse</translation>
    </message>
    <message>
        <source>- ^ ¥</source>
        <translation>- ^ ¥</translation>
    </message>
    <message>
        <source>画面/速度</source>
        <translation>Screen/speed</translation>
    </message>
    <message>
        <source>描画間隔</source>
        <translation>Drawing interval</translation>
    </message>
    <message>
        <source>ノーマル</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>X68000サイズ</source>
        <translation>X68000 size</translation>
    </message>
    <message>
        <source>拡大しない</source>
        <translation>Not scaled</translation>
    </message>
    <message>
        <source>全画面拡大</source>
        <translation>Fill the screen</translation>
    </message>
    <message>
        <source>windowsサイズ可変</source>
        <translation>Window size follows the display modes</translation>
    </message>
    <message>
        <source>内部バッファ</source>
        <translation>Internal buffer</translation>
    </message>
    <message>
        <source>15bpp選択/(16bpp時) ((R)速度に影響します）</source>
        <translation>Use 15 bpp (on 16 bpp hosts) ((R) affects speed)</translation>
    </message>
    <message>
        <source>MPUの下限クロック</source>
        <translation>MPU clock, lower limit</translation>
    </message>
    <message>
        <source>無制限</source>
        <translation>Unlimited</translation>
    </message>
    <message>
        <source>MPUのクロック上限</source>
        <translation>MPU clock, upper limit</translation>
    </message>
    <message>
        <source>高解像表示用バッファを確保</source>
        <translation>Reserve a buffer for high resolutions</translation>
    </message>
    <message>
        <source>サウンド</source>
        <translation>Sound</translation>
    </message>
    <message>
        <source>無し</source>
        <translation>None</translation>
    </message>
    <message>
        <source>FM音源カード</source>
        <translation>FM sound card</translation>
    </message>
    <message>
        <source>ADPCMをWAVに割り当てる</source>
        <translation>Play ADPCM as WAVE</translation>
    </message>
    <message>
        <source>MIDI出力</source>
        <translation>MIDI output</translation>
    </message>
    <message>
        <source>音量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>NT/2000ではOPL3,OPL2は使えません</source>
        <translation>OPL3 and OPL2 cannot be used on NT/2000</translation>
    </message>
    <message>
        <source>自動 (Midi Through 以外の最初のポート、無ければ内蔵シンセサイザー)</source>
        <translation>Automatic (the first port that is not Midi Through, else the built-in synthesiser)</translation>
    </message>
    <message>
        <source>内蔵シンセサイザー (FluidSynth)</source>
        <translation>Built-in synthesiser (FluidSynth)</translation>
    </message>
    <message>
        <source> (見つかりません)</source>
        <translation> (not found)</translation>
    </message>
    <message>
        <source>その他</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>FLOAT2.Xに内蔵FPUを使う(R)</source>
        <translation>Use the host's FPU for FLOAT2.X (R)</translation>
    </message>
    <message>
        <source>バックグラウンド動作</source>
        <translation>Run in the background</translation>
    </message>
    <message>
        <source>Soft Eject有効</source>
        <translation>Soft eject</translation>
    </message>
    <message>
        <source>フロッピー４ドライブ(R)</source>
        <translation>Four floppy drives (R)</translation>
    </message>
    <message>
        <source>スプライト透過処理</source>
        <translation>Sprite transparency</translation>
    </message>
    <message>
        <source>グラフィック透過処理</source>
        <translation>Graphic transparency</translation>
    </message>
    <message>
        <source>VSYNC待ちをしない</source>
        <translation>Do not wait for VSYNC</translation>
    </message>
    <message>
        <source>毎フレームパレット更新</source>
        <translation>Update the palette every frame</translation>
    </message>
    <message>
        <source>WinDrvにFDを割り当てない(R)</source>
        <translation>Give WinDrv no floppy drive (R)</translation>
    </message>
    <message>
        <source>windrvでlong file名を使う</source>
        <translation>Long file names with WinDrv</translation>
    </message>
    <message>
        <source>ウイルスの疑いを警告する</source>
        <translation>Warn of suspected viruses</translation>
    </message>
    <message>
        <source>フォント設定</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>(R)の設定変更にはKORUの再起動が必要です</source>
        <translation>(R): a change takes effect when KORU restarts</translation>
    </message>
    <message>
        <source>KORUフォント (*.xfo)</source>
        <translation>KORU font (*.xfo)</translation>
    </message>
    <message>
        <source>使用しない</source>
        <translation>Not used</translation>
    </message>
    <message>
        <source>ｷｰﾎﾞｰﾄﾞｶｰｿﾙ +ZX</source>
        <translation>Keyboard cursor +ZX</translation>
    </message>
    <message>
        <source>2-4ボタンPAD1</source>
        <translation>2-4 button pad 1</translation>
    </message>
    <message>
        <source>2-10ボタン拡張PAD1</source>
        <translation>2-10 button extended pad 1</translation>
    </message>
    <message>
        <source>2-4ボタンPAD2</source>
        <translation>2-4 button pad 2</translation>
    </message>
    <message>
        <source>2-10ボタン拡張PAD2</source>
        <translation>2-10 button extended pad 2</translation>
    </message>
    <message>
        <source>標準 ２ボタン</source>
        <translation>Standard, 2 buttons</translation>
    </message>
    <message>
        <source>標準 ３ボタン C=A+B</source>
        <translation>Standard, 3 buttons C=A+B</translation>
    </message>
    <message>
        <source>標準 ４ボタン C=L+R X=U+D</source>
        <translation>Standard, 4 buttons C=L+R X=U+D</translation>
    </message>
    <message>
        <source>拡張 ４ボタン AB/CX バンク</source>
        <translation>Extended, 4 buttons AB/CX bank</translation>
    </message>
    <message>
        <source>拡張 8ボタン　ABCXYZSM</source>
        <translation>Extended, 8 buttons ABCXYZSM</translation>
    </message>
    <message>
        <source>キーコード表示</source>
        <translation>Key codes</translation>
    </message>
    <message>
        <source>スキャンコードの表示</source>
        <translation>Shows the scan code</translation>
    </message>
    <message>
        <source>開始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>終了</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>デバッグ用の設定は通常は使いません。</source>
        <translation>These settings are for debugging and not normally used.</translation>
    </message>
    <message>
        <source>マウス/キーボード</source>
        <translation>Mouse/keyboard</translation>
    </message>
    <message>
        <source>キー割り込みem. (R)(JIS key配列)</source>
        <translation>Emulate key interrupts (R) (JIS layout)</translation>
    </message>
    <message>
        <source>IME,F10,ALTを無効化する</source>
        <translation>Disable IME, F10 and Alt</translation>
    </message>
    <message>
        <source>マウスem iocs (R)</source>
        <translation>Mouse through IOCS (R)</translation>
    </message>
    <message>
        <source>マウスem SCC割り込み(R)</source>
        <translation>Mouse through SCC interrupts (R)</translation>
    </message>
    <message>
        <source>マウスem SCC 2</source>
        <translation>Mouse through SCC 2</translation>
    </message>
    <message>
        <source>(R)のオプションはKORUの再起動が必要です。</source>
        <translation>(R): the option takes effect when KORU restarts.</translation>
    </message>
    <message>
        <source>ホストフォルダ</source>
        <translation>Host folders</translation>
    </message>
    <message>
        <source>KORUDRV.SYS で Human68k のドライブになるホストのフォルダ (上から順に)。変更は Human68k の次の起動から有効です。</source>
        <translation>Host folders that KORUDRV.SYS makes Human68k drives (in this order). A change takes effect when Human68k next starts.</translation>
    </message>
    <message>
        <source>追加...</source>
        <translation>Add...</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>軸%1 %2 %3%</source>
        <translation>axis %1 %2 %3%</translation>
    </message>
    <message>
        <source>−</source>
        <translation>-</translation>
    </message>
    <message>
        <source>上</source>
        <translation>up</translation>
    </message>
    <message>
        <source>右</source>
        <translation>right</translation>
    </message>
    <message>
        <source>下</source>
        <translation>down</translation>
    </message>
    <message>
        <source>左</source>
        <translation>left</translation>
    </message>
    <message>
        <source>ハット%1 %2</source>
        <translation>hat %1 %2</translation>
    </message>
    <message>
        <source>ボタン%1</source>
        <translation>button %1</translation>
    </message>
    <message>
        <source>(操作なし)</source>
        <translation>(nothing pressed)</translation>
    </message>
    <message>
        <source>ゲームパッド</source>
        <translation>Game pad</translation>
    </message>
    <message>
        <source>STICK で 2-4ボタンPAD / 2-10ボタン拡張PAD を選んだポートの、ゲームコントローラの軸・ハット・ボタンの割り当て。しきい値は、軸を中央から端までのどこまで倒すと方向が入るかです。</source>
        <translation>Which axis, hat and button of the game controller drives a port set to a 2-4 button or 2-10 button extended pad on the STICK page. The threshold is how far from the centre to the end an axis must be pushed for a direction.</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>none</translation>
    </message>
    <message>
        <source>軸%1 −</source>
        <translation>axis %1 -</translation>
    </message>
    <message>
        <source>軸%1 +</source>
        <translation>axis %1 +</translation>
    </message>
    <message>
        <source>しきい値</source>
        <translation>Threshold</translation>
    </message>
    <message>
        <source>ハット%1</source>
        <translation>hat %1</translation>
    </message>
    <message>
        <source>ハット</source>
        <translation>Hat</translation>
    </message>
    <message>
        <source>トリガA</source>
        <translation>Trigger A</translation>
    </message>
    <message>
        <source>トリガB</source>
        <translation>Trigger B</translation>
    </message>
    <message>
        <source>標準に戻す</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <source>いま</source>
        <translation>Now</translation>
    </message>
    <message>
        <source>(コントローラなし)</source>
        <translation>(no controller)</translation>
    </message>
    <message>
        <source>KORU設定</source>
        <translation>KORU settings</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>ヘルプ</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>デバッグ情報</source>
        <translation>Debug information</translation>
    </message>
    <message>
        <source>KORU環境</source>
        <translation>KORU environment</translation>
    </message>
    <message>
        <source>DirectDrawが使用出来ません。</source>
        <translation>DirectDraw cannot be used.</translation>
    </message>
    <message>
        <source>軸3 + 75%  ボタン5</source>
        <translation>axis 3 + 75%  button 5</translation>
    </message>
    <message>
        <source>¥|</source>
        <translation>¥|</translation>
    </message>
    <message>
        <source>メモリの確保が出来ません！
</source>
        <translation>Not enough memory!
</translation>
    </message>
    <message>
        <source>iplrom.dat または boot.rom が見つかりません
ドキュメントを参照してください
</source>
        <translation>iplrom.dat or boot.rom was not found
See the manual
</translation>
    </message>
    <message>
        <source>cgrom.dat または cg.rom が見つかりません
</source>
        <translation>cgrom.dat or cg.rom was not found
</translation>
    </message>
    <message>
        <source>タイマー割り当て</source>
        <translation>Timer</translation>
    </message>
    <message>
        <source>タイマーが使用出来ません。
タイマーを解放してKORUを再起動してください。</source>
        <translation>No timer can be used.
Free a timer and start KORU again.</translation>
    </message>
    <message>
        <source>timeSetEventに失敗しました。
タイマーを解放してKORUを再起動してください。</source>
        <translation>The timer could not be started.
Free a timer and start KORU again.</translation>
    </message>
    <message>
        <source>拡張子変更のお知らせ</source>
        <translation>The extension has changed</translation>
    </message>
    <message>
        <source>ハードディスクイメージファイルの拡張子はデフォルトを .XDFから .HDFに変更しました。
HD0.XDF以降をHD0.HDFの様にrenameしてお使いください</source>
        <translation>The default extension of hard-disk image files changed from .XDF to .HDF.
Please rename HD0.XDF and the others to HD0.HDF and so on.</translation>
    </message>
    <message>
        <source>X68000用Virusの警告</source>
        <translation>X68000 virus warning</translation>
    </message>
    <message>
        <source>ユーザーの意図する動作でない場合には
ウイルスの疑いがあります。
この書き込みを許可しますか？</source>
        <translation>If you did not mean this to happen,
it may be a virus.
Allow this write?</translation>
    </message>
    <message>
        <source>KORUの再起動まで 警告の必要は無い(許可する時)</source>
        <translation>No more warnings until KORU restarts (when allowing)</translation>
    </message>
    <message>
        <source>フロッピーディスクのIPL領域の書き換えを検出しました</source>
        <translation>A write to the IPL area of a floppy disk was detected</translation>
    </message>
    <message>
        <source>ハードディスクのIPL領域の書き換えを検出しました</source>
        <translation>A write to the IPL area of a hard disk was detected</translation>
    </message>
    <message>
        <source>SRAM内の起動設定の書き換えを検出しました</source>
        <translation>A change of the boot setting in the SRAM was detected</translation>
    </message>
    <message>
        <source>PC9801系カードが検出出来ません。</source>
        <translation>No PC-9801 sound card was found.</translation>
    </message>
    <message>
        <source>カードチェック</source>
        <translation>Card check</translation>
    </message>
    <message>
        <source>double buss haltが発生しました。
MC68000をリセットします</source>
        <translation>A double bus fault halted the CPU.
The MC68000 is reset.</translation>
    </message>
    <message>
        <source>PADの定義ファイルが変更になりました。

新しいAT2X.KEYに差し替えてください。</source>
        <translation>The pad definition file has changed.

Please replace it with the new AT2X.KEY.</translation>
    </message>
    <message>
        <source>PAD定義変更のお知らせ</source>
        <translation>The pad definitions have changed</translation>
    </message>
    <message>
        <source>メインメモリ</source>
        <translation>Main memory</translation>
    </message>
    <message>
        <source>(リセットで有効)</source>
        <translation>(takes effect at reset)</translation>
    </message>
</context>
</TS>
