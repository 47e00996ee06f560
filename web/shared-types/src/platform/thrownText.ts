/**
 * The text of a thrown value that is not an error record: an error's own
 * message, else the value's string form ("null", "42", "" stay what they are).
 */
export function plainText(value: unknown): string {
  if (value instanceof Error) return value.message;
  try {
    return String(value);
  } catch {
    // An object whose conversion throws (a null prototype, a hostile toString).
    return Object.prototype.toString.call(value);
  }
}
