import { VaultError, toVaultError } from "./vaultError";
import { defaultIpcBridge, type IpcBridge } from "./ipcBridge";
import { detectPlatform } from "./platformInfo";

/** The longest link the program opens, in UTF-16 code units. */
const MAX_LINK_LENGTH = 2048;

const WHITESPACE_OR_CONTROL = /[\s\u0000-\u001f\u007f]/;

function invalid(message: string): VaultError {
  return new VaultError("INVALID_PATH", message);
}

/**
 * Checks a link the user asked to open outside the program: only https links
 * with a plain host and mailto links with an address pass. Answers the link unchanged.
 */
export function validateExternalLink(link: unknown): string {
  const text = typeof link === "string" ? link : "";
  if (text.trim() === "" || text.length > MAX_LINK_LENGTH) throw invalid("Invalid link");
  if (WHITESPACE_OR_CONTROL.test(text)) {
    throw invalid("Links must not contain whitespace or control characters");
  }
  const lower = text.toLowerCase();
  if (lower.startsWith("https://")) {
    const rest = text.slice("https://".length);
    const end = rest.search(/[/?#]/);
    const host = end < 0 ? rest : rest.slice(0, end);
    if (host === "" || host.includes("@") || host.startsWith(".") || host.startsWith(":")) {
      throw invalid("Invalid https link");
    }
    return text;
  }
  if (lower.startsWith("mailto:")) {
    const rest = text.slice("mailto:".length);
    if (rest === "" || rest.startsWith("?")) throw invalid("Invalid mailto link");
    return text;
  }
  throw invalid("Only https and mailto links can be opened");
}

/**
 * Opens a checked link with the system's handler: through the native command in
 * the shell, in a new browsing context without opener or referrer elsewhere.
 */
export async function openExternal(link: string, bridge: IpcBridge = defaultIpcBridge): Promise<void> {
  const url = validateExternalLink(link);
  if (detectPlatform().inShell) {
    try {
      await bridge.invoke("open_external", { url });
    } catch (error) {
      throw toVaultError(error);
    }
    return;
  }
  if (typeof window === "undefined") return;
  if (!url.toLowerCase().startsWith("https://")) {
    // A mail link hands over to the mail program; a blocked one is no failure.
    window.open(url, "_blank", "noopener,noreferrer");
    return;
  }
  // "noopener" makes window.open answer null even when it worked, so the blank
  // tab is opened plainly (null then really means blocked), cut from this page,
  // and sent on by a refresh of its own under a no-referrer policy.
  const opened = window.open("about:blank", "_blank");
  if (!opened) {
    throw new VaultError(
      "PERMISSION",
      "The browser blocked the new tab. Allow pop-ups for this site and try again.",
    );
  }
  try {
    opened.opener = null;
    opened.document.write(
      `<meta name="referrer" content="no-referrer"><meta http-equiv="refresh" content="0;url=${escapeHtml(url)}">`,
    );
    opened.document.close();
  } catch {
    opened.location.replace(url);
  }
}

function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}
