/** The longest file name `sanitizeFileName` answers, in UTF-16 code units. */
const MAX_FILE_NAME_LENGTH = 180;

const DEVICE_NAME = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\..*)?$/i;

/**
 * Turns any text into a name that every desktop file system accepts: forbidden
 * and control characters become blanks, white space collapses, leading dots and
 * trailing dots and blanks go, device names get a "_" in front.
 */
export function sanitizeFileName(name: string, fallback = "Untitled"): string {
  let result = name
    .replace(/[\\/:*?<>|"\u0000-\u001f]/g, " ")
    .replace(/\s+/g, " ")
    .trim()
    .replace(/^\.+/, "")
    .replace(/[. ]+$/, "");
  if (DEVICE_NAME.test(result)) result = "_" + result;
  if (result.length > MAX_FILE_NAME_LENGTH) {
    // Never split a surrogate pair: half a character would be written as U+FFFD.
    const cut = isHighSurrogate(result.charCodeAt(MAX_FILE_NAME_LENGTH - 1))
      ? MAX_FILE_NAME_LENGTH - 1
      : MAX_FILE_NAME_LENGTH;
    result = result.slice(0, cut).trim();
  }
  return result === "" ? fallback : result;
}

function isHighSurrogate(unit: number): boolean {
  return unit >= 0xd800 && unit <= 0xdbff;
}
