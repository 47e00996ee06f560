// Paste and drop: clipboard HTML to Markdown and the names pasted files are stored under.
export { htmlToMarkdown } from "./htmlToMarkdown";
export { IMAGE_EXTENSIONS, pastedFileName, pasteTimeStamp } from "./pastedFileName";
