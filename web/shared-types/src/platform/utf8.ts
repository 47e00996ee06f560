import { VaultError } from "./vaultError";

const strictDecoder = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });
const encoder = new TextEncoder();

/** The message every back end refuses undecodable text with, as the native side does. */
export const NOT_UTF8_MESSAGE = "The file is not valid UTF-8 text";

/** UTF-8 bytes of a text. */
export function encodeUtf8(text: string): Uint8Array {
  return encoder.encode(text);
}

/** The text of strict UTF-8 bytes (a leading byte-order mark kept as a character), or null. */
export function decodeUtf8Strict(bytes: Uint8Array): string | null {
  try {
    return strictDecoder.decode(bytes);
  } catch {
    return null;
  }
}

/**
 * The text of a file's bytes for reading as a note: a leading byte-order mark is
 * dropped; bytes that are not UTF-8 are refused rather than replaced, so saving
 * the text back can never overwrite them with replacement characters.
 */
export function decodeFileText(bytes: Uint8Array, path: string): string {
  const text = decodeUtf8Strict(bytes);
  if (text === null) throw new VaultError("UNSUPPORTED", NOT_UTF8_MESSAGE, path);
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}
