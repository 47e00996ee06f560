/** The text of a thrown value: an error's message (a `VaultError`'s is the user's text), else the value as text. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}
