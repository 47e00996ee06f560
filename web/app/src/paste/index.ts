// Paste and drop: clipboard HTML to Markdown, the names pasted files are stored under, and the editor's handlers.
export { htmlToMarkdown } from "./htmlToMarkdown";
export { IMAGE_EXTENSIONS, pastedFileName, pasteTimeStamp } from "./pastedFileName";
export { attachFiles, attachFilesAt, type AttachableFile } from "./attachFiles";
export { handleDrop, handlePaste, pasteAndDrop } from "./pasteAndDrop";
