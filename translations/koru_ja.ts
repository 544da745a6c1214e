<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>koru</name>
    <message>
        <source>The debugger has the terminal KORU was started from.
Type g there to run the machine, ? for its commands, exit to leave it.</source>
        <translation>デバッガが KORU を起動した端末で待っています。
端末で g を入力すると実行、? でコマンド一覧、exit で終了します。</translation>
    </message>
    <message>
        <source>Disk image</source>
        <translation>ディスクイメージ</translation>
    </message>
    <message>
        <source>The disk image
%1
cannot be used: %2.</source>
        <translation>ディスクイメージ
%1
は使えません: %2</translation>
    </message>
    <message>
        <source>Looked for in:
%1

Choose the file to copy it into KORU's folder.</source>
        <translation>探したフォルダ:
%1

ファイルを選ぶと KORU のフォルダにコピーします。</translation>
    </message>
    <message>
        <source>Choose the file...</source>
        <translation>ファイルを選ぶ...</translation>
    </message>
    <message>
        <source>The ROM image</source>
        <translation>ROM イメージ</translation>
    </message>
    <message>
        <source>Screenshot saved: %1</source>
        <translation>スクリーンショットを保存しました: %1</translation>
    </message>
    <message>
        <source>The screenshot could not be saved: %1</source>
        <translation>スクリーンショットを保存できません: %1</translation>
    </message>
    <message>
        <source>&amp;Disk</source>
        <translation>&amp;Disk</translation>
    </message>
    <message>
        <source>Drive %1</source>
        <translation>ドライブ %1</translation>
    </message>
    <message>
        <source>Insert...</source>
        <translation>挿入...</translation>
    </message>
    <message>
        <source>Eject</source>
        <translation>取り出し</translation>
    </message>
    <message>
        <source>(no recent images)</source>
        <translation>(最近使ったイメージはありません)</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>一時停止</translation>
    </message>
    <message>
        <source>Fast forward (while held)</source>
        <translation>早送り(押している間)</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>全画面</translation>
    </message>
    <message>
        <source>Smooth scaling</source>
        <translation>なめらかに拡大</translation>
    </message>
    <message>
        <source>Debug information window</source>
        <translation>デバッグ情報ウィンドウ</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Paused (Ctrl+Alt+P goes on)</source>
        <translation>一時停止中 (Ctrl+Alt+P で再開)</translation>
    </message>
    <message>
        <source>Status panel</source>
        <translation>ステータスパネル</translation>
    </message>
    <message>
        <source>Sound latency (FMLATE)</source>
        <translation>音の遅れ (FMLATE)</translation>
    </message>
    <message>
        <source>how far the loudspeaker is behind the machine</source>
        <translation>スピーカーがマシンより遅れる時間</translation>
    </message>
    <message>
        <source>DirectDraw and the NT/2000 note are of Windows: the setting is kept in the file, and means nothing here.</source>
        <translation>DirectDraw と NT/2000 の注意は Windows のものです。設定はファイルに残りますが、ここでは意味がありません。</translation>
    </message>
    <message>
        <source>Language (at the next start)</source>
        <translation>言語 (次の起動から)</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>自動</translation>
    </message>
</context>
</TS>
