/** The line ending a note is written with. */
export type LineEnding = "\n" | "\r\n";

/**
 * A text with every line break made "\n", and the line ending to write it
 * back with: CRLF when the text has at least as many CRLF pairs as lone line
 * feeds (a tie keeps CRLF), else LF. A lone carriage return becomes a break.
 */
export function normaliseLineEndings(text: string): { text: string; eol: LineEnding } {
  let pairs = 0;
  let lone = 0;
  let carriage = false;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit === 0x0d) {
      carriage = true;
      if (text.charCodeAt(i + 1) === 0x0a) {
        pairs++;
        i++;
      }
    } else if (unit === 0x0a) {
      lone++;
    }
  }
  const eol: LineEnding = pairs > 0 && pairs >= lone ? "\r\n" : "\n";
  return { text: carriage ? text.replace(/\r\n?/g, "\n") : text, eol };
}
