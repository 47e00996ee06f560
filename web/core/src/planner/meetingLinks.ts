import { readKey } from "./plannerKeys";

const MIN_URL_LENGTH = 9;
const MAX_URL_LENGTH = 2048;
const UNSAFE_CHARACTERS = /[\s\u0000-\u001f\u007f\\<>"`]/;
const JOIN_LINE = /^\s*(?:[-*+]\s+)?(?:\*\*|__)?(?:join|meeting|link)(?:\*\*|__)?\s*:(?:\*\*|__)?(.*)$/i;
const HTTPS_ADDRESS = /https:\/\/[^\s<>()[\]"']+/i;
const FENCE = /^\s*(```|~~~)/;

/** Whether a text is a link a "Join" button may open: https, a host, no credentials, nothing that could break out of a URL. */
export function isMeetingUrl(text: unknown): text is string {
  if (typeof text !== "string" || text.length < MIN_URL_LENGTH || text.length > MAX_URL_LENGTH) return false;
  if (!/^https:\/\//i.test(text) || UNSAFE_CHARACTERS.test(text)) return false;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  return url.protocol === "https:" && url.hostname !== "" && url.username === "" && url.password === "";
}

/** The meeting link of a note: its `meeting` value when it qualifies, else the first "Join:" line of its body outside code. */
export function meetingUrlOf(frontmatter: Readonly<Record<string, unknown>>, body?: string): string | null {
  const meeting = readKey(frontmatter, "meeting");
  if (typeof meeting === "string" && isMeetingUrl(meeting.trim())) return meeting.trim();
  if (typeof body !== "string" || body === "") return null;
  let fence: string | null = null;
  for (const line of body.split("\n")) {
    const marker = FENCE.exec(line);
    if (marker) {
      if (fence === null) fence = marker[1];
      else if (marker[1] === fence) fence = null;
      continue;
    }
    if (fence !== null) continue;
    const join = JOIN_LINE.exec(line);
    if (!join) continue;
    const address = HTTPS_ADDRESS.exec(join[1]);
    if (!address) continue;
    const url = address[0].replace(/[.,;:!?]+$/, "");
    return isMeetingUrl(url) ? url : null;
  }
  return null;
}
