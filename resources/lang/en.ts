<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AboutWidget</name>
    <message>
        <source>Released Date:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This program is protected by copyright law and international treaties. Unauthorised copying or distribution of this program, or any part of it, is strictly prohibited.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copyright © 2024 Corvandell Software. All rights reserved.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AddConvFileBtn</name>
    <message>
        <source>Add Opened Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AiFrame</name>
    <message>
        <source>Current network error, please try again later</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvandell AI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Welcome to Corvandell AI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log In Or Sign up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvandell AI is a document-based artificial intelligence assistant that helps you read documents better by providing intelligent tips and suggestions. You can also summarize and communicate documents through it. With continuous improvement and enhancement of its functions and capabilities, it will become your reliable PDF AI assistant</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hello, I&apos;m Corvandell PDF AI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To use AI, you need to upload the document to Corvandell PDF Cloud. After uploading, you can summarize the document and quickly understand the content of the PDF through Q&amp;A</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear Conversation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ask something......</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvandell PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to save changes to &quot;%1&quot; before Start?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Agree</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This seems to be a blank file. The file may not be parsed correctly. Are you sure you want to continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The current file seems to be a scanned document.It is recommended to perform OCR recognition before using AI.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OCR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploading...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Processing...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Oops, Corvandell PDF AI cannot parse the current document</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Summering...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>summarize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Oops, failed to get history, please try again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I&apos;ll think about it again...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to clear the conversation for this file. Please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The network is not connected, Unable to parse document.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(The connection was lost; the rest of the answer is missing.)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AiManager</name>
    <message>
        <source>(The answer was too long; the rest is not shown.)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AiPrivacyPolicyDialog</name>
    <message>
        <source>Corvandell PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>By using the Corvandell AI service, you agree that the PDF files you upload will be securely stored in your Corvandell PDF Cloud account to allow our AI technology to effectively analyze your documents. The results provided by Corvandell PDF AI are generated by AI technology. While we strive to provide accurate and reliable results, please understand that we do not assume responsibility for any content or errors that may arise from using AI. For more details, please refer to the Corvandell PDF License Agreement and our Privacy Policy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>License Agreement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I agree to the above terms</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AnnotFloatBar</name>
    <message>
        <source>Copy Text</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AnnotPropertiesWidget</name>
    <message>
        <source>Properties</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BaseFileView</name>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opened</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unstar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Star</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unpin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Directory Location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove from List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload to My Cloud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BaseListDelegate</name>
    <message>
        <source>My Cloud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name can not be empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filename can not contain characters:/ \ : * ? &quot; &lt; &gt; |</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BatchBottom</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output Format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Word(*.docx)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Word(*.doc)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Excel(*.xlsx)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Excel(*.xls)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PowerPoint(*.pptx)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PowerPoint(*.ppt)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>JPG</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>JPEG</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PNG</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BMP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TIFF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RTF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EPUB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF/A</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Source Directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Custom Directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Convert</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BatchConvert</name>
    <message>
        <source>Clear All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drag and drop to add files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NO.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Total Pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page Range</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Option</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conversion failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder path is read-only. Please correct or try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file has no tables. Conversion failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file has no pages. Conversion failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conversion failed: the package %1 is not installed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conversion failed: it took too long.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conversion failed: this format or option is not supported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There are no PDF files to choose from in the folder, please reselect.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file output path does not exist or could not be created. Please select again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The conversion of pages %1-%2 failed: the converter stopped unexpectedly.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The conversion failed: the converter stopped unexpectedly.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The conversion of pages %1-%2 failed: the converter ran out of memory.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The conversion failed: the converter ran out of memory.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The conversion failed: the file changed while it was being read. Try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The conversion of pages %1-%2 failed: the converter cannot be started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The conversion failed: the converter cannot be started.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BookmarkPropDialog</name>
    <message>
        <source>Bookmarks Properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Regular</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Italic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bold Italic</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BookmarkView</name>
    <message>
        <source>Bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Bookmarks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shrink Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enlarge Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Sub-Bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expand All Bookmarks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Collapse All Bookmarks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set Destination</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New Bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to set the destination to the current page?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BottomStatusBar</name>
    <message>
        <source>Unpin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>First Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Single Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Single Page Scrolling</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Two Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Two Page Scrolling</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fit Height</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fit Width</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actual Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fit Window</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CheckPermissionWidget</name>
    <message>
        <source>%1  is an encrypted file. Please enter a password to %2 the file.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CheckUpdate</name>
    <message>
        <source>The network is abnormal. Please check the network and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upgrade failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The version is already the latest version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Installing:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This copy of Corvandell PDF was built without an update key, so it cannot check for updates (see docs/services.md).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The new version was not installed because Corvandell PDF did not close. Save or close your documents and check for updates again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CloudServiceBackend</name>
    <message>
        <source>The selected file is missing. File upload failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network not connected. Please connect to the network and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to access cloud storage service. File upload failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; failed to upload because your file (%2) is larger than %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You have no cloud storage space(%1/%2), and the file upload failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files (*.pdf)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The downloaded file could not be saved as &quot;%1&quot;: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CloudStackedView</name>
    <message>
        <source>Login to access cloud files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>After logging in, you can view all files in the cloud storage and also upload or download files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There aren&apos;t any files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You can drag files here to upload to the cloud and view them anytime, anywhere on any device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Created</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>My Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Renaming failed. The file does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename failed. A file with the same name already exists in the directory.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename failed. The file is already open.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to delete this folder? You cannot restore it after deletion, and all files in the folder will also be deleted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to delete the file? It cannot be restored after deletion.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete failed. The file is already open.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete failed. The file could not be moved to the trash.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ColorDesktop</name>
    <message>
        <source>ColorDesktop</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ColorPick</name>
    <message>
        <source>%1 %2 %3</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CommentEditor</name>
    <message>
        <source>confirm</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CommentFilter</name>
    <message>
        <source>Author</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear Filter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CommentList</name>
    <message>
        <source>Comment List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expand All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Collapse All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sort</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No comments exist in the document.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Author</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No comments match.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CommentModel</name>
    <message>
        <source>Highlight</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Underline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strikethrough</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tilde</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Textbox</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sticker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rectangle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Oval</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Polyline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Polygon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConvertInstance</name>
    <message>
        <source>Corvandell PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to save changes to &quot;%1&quot; before convert?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConvertItem</name>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open File Directory</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConvertPageRange</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConvertTool</name>
    <message>
        <source>PDF To Word</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF To Excel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF To Powerpoint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF To Image</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CreatPdfProcess</name>
    <message>
        <source>Processing:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CreatePdfMenu</name>
    <message>
        <source>warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Size Is Empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is corrupted or in an incorrect format.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The document Convert Fail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File need Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Document conversion failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknow error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tips</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All files (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image files (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Word files (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Excel files (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Powerpoint files (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The converter stopped unexpectedly.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The converter ran out of memory.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The conversion took too long and was stopped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file changed while it was being read. Try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The converter cannot be started.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CropBtnWidget</name>
    <message>
        <source>Crop Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manually adjust the cropping area.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Perform cropping and exit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CropPage</name>
    <message>
        <source>cm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Point</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DefaultProgramDialog</name>
    <message>
        <source>Corvandell PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Always use Corvandell PDF as the default application to open PDF files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Don&apos;t Show me again</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DetailWidget</name>
    <message>
        <source>DetailWidget</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DirectorySelectionWidget</name>
    <message>
        <source>Upload to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cloud Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create New Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>My Cloud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>My Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to delete this folder? You cannot restore it after deletion, and all files in the folder will also be deleted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to delete the file? It cannot be restored after deletion.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DocBusinessController</name>
    <message>
        <source>Save as PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF Files (*.pdf)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tips</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save As...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be saved: you do not have permission to change the file or its folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be saved: the disk is full.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be saved: its folder no longer exists.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be saved: the file it was opened from was changed by another program.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be saved. It may be read-only or occupied by other programs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your changes are kept: you can save them as a new file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvandell PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to save changes to &quot;%1&quot; before print?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page %1 takes too long to draw: only part of it is shown.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is open in another tab. Close it there first, or save under another name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; was changed by another program after your recovered changes were based on it. Replace it with them, or keep both? Your changes are then kept in a new file beside it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep both</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; was changed by another program after your recovered changes were based on it. Replace it with them, or keep both? Your changes are then saved as a new file where you choose.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be saved: the program&apos;s working folder &quot;%2&quot; is full. Free space on its disk. Your changes are kept: you can save them as a new file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be saved: its name or folder path is too long for the disk.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be saved: the program&apos;s working folder &quot;%2&quot; cannot be written. Make it writable. Your changes are kept: you can save them as a new file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is open in another running Corvandell PDF. Close it there first, or save under another name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be saved: part of the document is damaged and cannot be written.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DocPageRibbonTabBar</name>
    <message>
        <source>&amp;Home</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Comment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Convert</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Print...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Redo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ribbonMin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Collapse the Ribbon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expand the Ribbon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvandell AI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Recent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save as</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hand</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Highlight</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Add Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;OCR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To Word</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To Excel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To Powerpoint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;To Office</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;To Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Full Screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Crop Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Underline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strikethrough</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tilde</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Sticker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Single Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Single Page Scrolling</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Two Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Two Page Scrolling</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Two Scroll</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fit Height</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Fit Height</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Fit Width</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Actual Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Fit Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Anticlockwise</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clockwise</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extract</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The extracted document has no &quot;portrait pages&quot;, please reselect the page range.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The extracted document has no &quot;Landscape Pages&quot;, please reselect the page range.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync to the cloud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Synchronizing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modified but not synchronized</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync completed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Would you like to sync the modified content to the cloud?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Create PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;To Word</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;To Excel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;To Powerpoint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;To PDF/A</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To RTF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To EPUB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;More</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Batch Convert</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tips</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is not saved. Do you want to save the document and then perform OCR?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saving</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save to Cloud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>download completes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>download error</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DocTabPage</name>
    <message>
        <source>Open Failed!</source>
        <translation type="unfinished">Open Failed!</translation>
    </message>
    <message>
        <source>The file is corrupted or incorrectly formatted and cannot be opened.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open failed. The file cannot be read. Check that it is a file and that you have permission to read it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open failed. The file encrypted with a certificate is not supported to be opened.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Press &quot;Esc&quot; to exit the full-screen mode.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The automatically saved copy of &quot;%1&quot; is corrupted and cannot be opened.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DocumentView</name>
    <message>
        <source>Zoom In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit Full Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This page is damaged and cannot be read, so it cannot be changed.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EditCellItem</name>
    <message>
        <source>Alignment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Distribute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flip Horizontal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flip Vertical</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EditImageDeleteCommand</name>
    <message>
        <source>Delete Image</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EditImageItem</name>
    <message>
        <source>Rotate Left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rotate Right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flip Horizontal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flip Vertical</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EditImageMatrixCommand</name>
    <message>
        <source>Move Image</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EditPropView</name>
    <message>
        <source>Align Left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Align Right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Align Top</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Align Bottom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Align Horizontal Center</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Align Vertical Center</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Center Page Horizontally</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Center Page Vertically</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Center Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Horizontally</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vertically</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Font</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Object</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No free space beside or below this text: it now overlaps other text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Written in %1: the document&apos;s font lacks these characters</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ExcelSetting</name>
    <message>
        <source>Convert to Excel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conversion settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create single worksheet for the document</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create worksheet for each table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OCR Recognition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Languages Recognition</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileDownload</name>
    <message>
        <source>Save file %1 failed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileListPage</name>
    <message>
        <source>Rename failed. A name cannot contain &quot;/&quot; or &quot;\&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename failed. The name is not valid.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FormatIncorrectDialog</name>
    <message>
        <source>File Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The following files cannot be operated.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File(s) is corrupted or the format is incorrect:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Framework</name>
    <message>
        <source>The user token is invalid.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This feature is currently under maintenance. Please try again later.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HomePage</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tools</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recent Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starred Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cloud Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%p%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>change view state</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear all recent record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF files (*.pdf *.PDF)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>My Cloud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transfer Records</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tips</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Would you like to reopen all files that were closed last time?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ImageSetting</name>
    <message>
        <source>Convert to Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Each page of the PDF as separate images</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image Quality</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep Original DPI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>72</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>96</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>120</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>150</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>300</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>450</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>600</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1200</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>Color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>      RGB:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>      HEX:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pick Color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Color Picker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Screen colours cannot be read on this desktop.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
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
    <message>
        <source>Home</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open PDF Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF files %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvandell PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to save changes to &quot;%1&quot; before closing?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to close all tabs or the current tab?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close all tabs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close current tab</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Windows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Recent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display Scale</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save as</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save to Cloud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Word</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Excel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Powerpoint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RTF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paste</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Single Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Single Page Scrolling</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Two Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Two Page Scrolling</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actual Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fit Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fit Width</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fit Height</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Home Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check my account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Product Homepage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User Guide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Feedback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>License Agreement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; was changed by another program after you opened it. Replace it with your saved changes, or keep both? Your changes are then kept in a new file beside it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep both</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save As...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Discard changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Redo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is open in another running Corvandell PDF. Continue there, or close it there first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; was moved or deleted by another program after you opened it. Save your changes there again, or save them as a new file?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to close all tabs?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MessageDialog</name>
    <message>
        <source>Corvandell PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NavigationBar</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NavigationView</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OcrDownloadProcess</name>
    <message>
        <source>OCR download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Processing: %1%...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download Completed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OCR download is completed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OCR download failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Install it with: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OcrDownloadWidget</name>
    <message>
        <source>Tips</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;Using OCR needs the OCR language data.&lt;/b&gt;&lt;/p&gt;&lt;p&gt;OCR is a character recognition technology that converts images and scanned documents into editable, searchable text data.&lt;/p&gt;&lt;p&gt;To be installed: %1&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OCR needs language data that is not installed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Install it with: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OcrProcessWidget</name>
    <message>
        <source>OCR Recognizing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Processing: %1%...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OcrWidget</name>
    <message>
        <source>Arabic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chinese Simplified</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chinese Traditional</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dutch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>English</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>French</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>German</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Indonesian</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Italian</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Japanese</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Korean</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Portuguese</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Russian</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thai</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Turkish</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvandell PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OCR PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan Option</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan to editable text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan to searchable text in image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page Range</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language Recognition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More than three languages will slow down OCR recognition speed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Custom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan to editable text </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text in PDF images can only be edited and searched after scanning.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text in PDF images can only be searched  after scanning.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The start page number cannot be greater than the end page number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no page number in this document.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select at least one language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to create temp folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Perform OCR</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OpenFolder</name>
    <message>
        <source>The folder &quot;%1&quot; could not be opened: it no longer exists.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; could not be opened: no file manager could be started.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OpenOcr</name>
    <message>
        <source>Corvandell PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PDF file contains images. Would you like to enable OCR for conversion?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OCR technology can convert text in images into editable or searchable text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide this message</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PDFASetting</name>
    <message>
        <source>Convert to PDF/A</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF/A Standard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF/A-1a</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF/A-1b</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF/A-2a</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF/A-2b</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF/A-2u</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF/A-3a</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF/A-3b</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF/A-3u</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF/A-a4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF/A-4e</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF/A-4f</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PageExtractWidget</name>
    <message>
        <source>Extract</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>e.g. 1,5-9,12</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Landscape pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Portrait pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Even pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Odd pages</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PageManageView</name>
    <message>
        <source>Extract</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rotate Anticlockwise</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rotate Clockwise</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enlarge Page Thumbnails</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reduce Page Thumbnails</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot delete all pages.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to delete the selected page(s)? If undone, some formatting may not berestored.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select dir</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The pages could not be extracted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Crop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The pages could not be deleted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The deleted pages could not be put back.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The pages could not be moved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The pages could not be moved back.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The pages could not be rotated.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PageManageWidget</name>
    <message>
        <source>Changing pages...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PageRangeDlg</name>
    <message>
        <source>Page Range</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>/%1page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>-</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Odd and Even</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Odd-numbered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Even-numbered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PageSelectWidget</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Page Range</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Suggestion Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Odd Pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Portrait Pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Even Pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Landscape Pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Pages</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ParagraphFormat</name>
    <message numerus="yes">
        <source>%1 and %n more</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Not changed: no installed font has %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PasswordDialogWidget</name>
    <message>
        <source>%1 is an encrypted file. Please enter the password to %2 the file.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PasswordPromptWidget</name>
    <message>
        <source>Encrypted File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the password.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incorrect password. Please try again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PopupColorMenu</name>
    <message>
        <source>Theme Colors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Standard Colors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More Colors...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fully Transparent</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PreferencesDlg</name>
    <message>
        <source>Preference</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Comment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plugin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Documents in Recent Files List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore the last view settings when reopening documents</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open the documents from the last session when Corvandell restarts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save files automatically every</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto-upload your local open file to Cloud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Synchronously upload local files (less than {xx}MB) to the cloud, and you can process files on different devices and platforms (such as Web, macOS, etc.). This action requires logging in.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Navigation Tab</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default Page Layout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default Zoom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default Selection Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Viewing Comments</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Font</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Font Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Author</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Updates Detection Frequency</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatically install updates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update will be automatically downloaded and installed in the background (if the update is available)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page Only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmarks and Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thumbnail and Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Single Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Single Page Scrolling</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Two Pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Two Pages Scrolling</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Selection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hand</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actual Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fit Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fit Width</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fit Height</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Produce Environment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test Environment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send usage data to help improve Corvandell PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tips</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The preferences cannot be saved: &quot;%1&quot; cannot be written. Make it writable and apply again, or they are lost when the program ends.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PrintDocument</name>
    <message>
        <source>Print</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the converter stopped unexpectedly.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the converter ran out of memory.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the converter stopped answering.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The document cannot be opened with its password.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The pages to print are not in the document.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The printed file cannot be written there.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the document cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The printing failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The printing of pages %1 failed: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Printing needs the CUPS client programs: install the Debian package cups-client.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The printed file would replace the document itself: choose another file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Printing is not available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preparing the pages to print...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The printer&apos;s queue did not take the job.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page %1 is printed but not previewed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file changed while it was being read. Try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scaling</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Scale:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the converter cannot be started.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProPertiesWidget</name>
    <message>
        <source>Allowed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not allowed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Initial View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Security</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Fonts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Size:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page Size:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subject:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keywords:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Author:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Created:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last Modified:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF Producer:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF Version:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF Application:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Restriction Summary</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modify Document:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Document Assembly:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Content Copying:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Content Copying For Accessibility:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page Extraction:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Comment:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fill In The Form:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Signature:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProcessingWithCancel</name>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Dark Red</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Red</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orange</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Light Green</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Green</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Light Blue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dark Blue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Purple</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bright Green</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Turquoise</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pink</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Teal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Violet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dark Yellow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gray-50%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gray-25%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Black</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lighter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Darker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> %1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only Scanned PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable OCR Recognition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Arabic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chinese Simplified</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chinese Traditional</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dutch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>English</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>French</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>German</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Indonesian</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Italian</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Japanese</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Korean</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Portuguese</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Russian</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thai</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Turkish</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More than three languages will slow down OCR recognition speed.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QPrintPreviewDialog</name>
    <message>
        <source>Print</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QWidget</name>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ReSearchRemind</name>
    <message>
        <source>Corvandell PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Because the document has been modified since the last search, the search results are no longer valid. Would you like to search again?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide this message</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RecentStackedView</name>
    <message>
        <source>There aren&apos;t any recent files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You can open the document by dragging it into the software</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to clear these file records? This action cannot be undone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file does not exist. Remove the record.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RenameDialog</name>
    <message>
        <source>Rename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file already exists, you need to rename it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name can not be empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filename can not contain characters:/ \ : * ? &quot; &lt; &gt; |</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SearchBar</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Whole Word Match</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Case Sensitive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Result 0 of 0 results</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The keyword cannot be found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>please enter other keywords</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Result 1 of %1 results</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Result %1 of %2 results</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SelectAjustDlg</name>
    <message>
        <source>Crop Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Inches</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Point</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Margin Controls</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fixed page width to height ratio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page Range</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All pages in range</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Odd Pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Even Pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>e.g. 1,5-9,12</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SelectFloatBar</name>
    <message>
        <source>Copy Text</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SelectWindow</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1213123</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ServiceSetup</name>
    <message>
        <source>No account service is set up for this copy of Corvandell PDF.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No cloud service is set up for this copy of Corvandell PDF.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No AI service is set up for this copy of Corvandell PDF.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No update service is set up for this copy of Corvandell PDF.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No web site is set up for this copy of Corvandell PDF.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The service address in %1 of the [Services] group of %2 cannot be used: it must be an https address (plain http only to 127.0.0.1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To use one, set %1 in the [Services] group of %2 (see docs/services.md).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No cloud home page is set up for this copy of Corvandell PDF.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SpringBar</name>
    <message>
        <source>Document restrictions: The document is protected, enter a password to enable editing.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StarredStackedView</name>
    <message>
        <source>No starred files yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All files you star will appear here</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Star from Recent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File does not exist. Remove record</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TextEditMenu</name>
    <message>
        <source>Cut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paste</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select All</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TextStyleWidget</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Style</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Font</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Border, background and opacity of the box</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Font, size, color and alignment of the text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Border Width</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Border Style</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Background Color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Border Color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opacity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Font Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Increase Font Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Decrease Font Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text Color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Italic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Underline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strikethrough</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Superscript</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subscript</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Align Left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Align Center</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Align Right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Justify</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ThumbGraphics</name>
    <message>
        <source>Print Pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enlarge thumbnail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reduce thumbnail</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ThumbnailView</name>
    <message>
        <source>Thumbnail</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Tidewell::SignInWindow</name>
    <message>
        <source>Sign in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign in to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continue in your web browser to sign in, create an account or reset your password. This window closes when you are done.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Terms of Service</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ToolsView</name>
    <message>
        <source>Open PDF File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF files %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TransportRecordWidget</name>
    <message>
        <source>Transfer Records</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No transfer records.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to clear all history?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TransportShowDelegate</name>
    <message>
        <source>Waiting</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UpdateProgress</name>
    <message>
        <source>Upgrading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UpdateWidget</name>
    <message>
        <source>Software Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A new version is available. 🎉</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Release Date:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remind me later</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update Now</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UserCenterWidget</name>
    <message>
        <source>Cloud Space</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AI Tokens</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UserRightsCenter</name>
    <message>
        <source>After logging out, all your open Cloud files will be closed, and the records of recently opened cloud files will be lost. Are you sure you want to log out?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password for the current account has changed, please log in again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sign-in failed: the account service address in Settings.ini cannot be used. It must be an https address (plain http only to 127.0.0.1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sign-in failed: the browser did not come back within ten minutes. Please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sign-in failed: the browser&apos;s answer did not belong to this sign-in, so it was refused.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sign-in failed: it was refused or cancelled on the account service&apos;s page.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sign-in failed: the account service&apos;s answer could not be used.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sign-in failed: the account service&apos;s certificate is not trusted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sign-in failed: the account service could not be reached.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sign-in failed: the account service did not answer in time.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sign-in failed: no web browser could be started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sign-in failed: the connection to the account service failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sign-in failed: the account service answered with error %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VYXEdit::EditTextCommand</name>
    <message>
        <source>Not changed: the text would run into the text below it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not changed: there is no room for more text on this line.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not redone: this change was made on a page that has been deleted since.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not undone: this change was made on a page that has been deleted since.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not changed: this is the start of the text box, and text boxes are not joined.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WordSetting</name>
    <message>
        <source>Convert to Word (.%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OCR Recognition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Languages Recognition</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>nTabBar</name>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Directory Location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close Other Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close All Files</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>nTabButton</name>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vyxribbon::RibbonQuickAccessBar</name>
    <message>
        <source>Customize Quick Access Toolbar</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
