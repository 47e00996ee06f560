// Notes that start with a byte-order mark keep it. Reading a note through the
// desktop shell takes the mark off its text; the file's size still counts it,
// so a text three bytes shorter than its file lost one.

/** The byte-order mark as text. */
export const BYTE_ORDER_MARK = "\ufeff";
/** Its size in UTF-8. */
const MARK_BYTES = 3;

/** The size of `text` in UTF-8 bytes, without encoding it. */
export function utf8Length(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      bytes += 4;
      i++;
    } else bytes += 3;
  }
  return bytes;
}

/** Whether reading took a byte-order mark off `content`, a file of `size` bytes (a text that still has its mark keeps it itself). */
export function lostByteOrderMark(content: string, size: number): boolean {
  return !content.startsWith(BYTE_ORDER_MARK) && size === utf8Length(content) + MARK_BYTES;
}
