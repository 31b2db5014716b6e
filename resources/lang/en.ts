<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MainWindow</name>
    <message>
        <source>Open a PDF file to begin.</source>
        <translation>Open a PDF file to begin.</translation>
    </message>
    <message>
        <source>Open Failed!</source>
        <translation>Open Failed!</translation>
    </message>
    <message>
        <source>Opening the directory failed because the file does not exist.</source>
        <translation>Opening the directory failed because the file does not exist.</translation>
    </message>
    <message>
        <source>Oops, the file is too large. We can&apos;t open files larger than 2G.</source>
        <translation>Oops, the file is too large. We can&apos;t open files larger than 2G.</translation>
    </message>
</context>
</TS>
