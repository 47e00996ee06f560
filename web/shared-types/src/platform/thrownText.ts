/** The text of an arbitrary thrown value, for the LOCAL fallbacks of the sync and update families. */
export function messageOf(value: unknown): string {
  if (typeof value === "string") return value !== "" ? value : "Unknown error";
  if (value instanceof Error) return value.message !== "" ? value.message : value.name;
  if (typeof value === "object" && value !== null) {
    const message = (value as { message?: unknown }).message;
    if (typeof message === "string" && message !== "") return message;
  }
  return "Unknown error";
}
