// Web embeds: video pages of two outside services become a placeholder that
// loads nothing until the user clicks; then a sandboxed frame on the service's
// privacy-friendly player host replaces the button. Any other address stays a link.

import { escapeText } from "./escape";

const YOUTUBE_SHORT_HOST = "youtu.be";
const YOUTUBE_HOSTS = new Set([
  "youtube.com", "www.youtube.com", "m.youtube.com", "music.youtube.com",
  "youtube-nocookie.com", "www.youtube-nocookie.com",
]);
const YOUTUBE_FRAME_HOST = "www.youtube-nocookie.com";
const VIMEO_HOSTS = new Set(["vimeo.com", "www.vimeo.com"]);
const VIMEO_FRAME_HOST = "player.vimeo.com";

/** The hosts a web-embed frame may load from; the page's frame sources list the same two. */
export const EMBED_FRAME_HOSTS: readonly string[] = [YOUTUBE_FRAME_HOST, VIMEO_FRAME_HOST];

/** Attributes every web-embed frame carries. */
export const EMBED_IFRAME_ATTRIBUTES: Readonly<Record<string, string>> = {
  sandbox: "allow-scripts allow-same-origin allow-presentation",
  referrerpolicy: "no-referrer",
  allow: "fullscreen; picture-in-picture",
  loading: "lazy",
};

/** What `parseWebEmbed` recognised in an address. */
export interface WebEmbedInfo {
  url: string;
  provider: "link" | "youtube" | "vimeo";
  host: string;
  label: string;
  frameUrl?: string;
  frameHost?: string;
}

const VIDEO_ID = /^[A-Za-z0-9_-]{11}$/;
const PLAIN_SECONDS = /^\d{1,6}$/;
const CLOCK_TIME = /^(?:(\d{1,3})h)?(?:(\d{1,4})m)?(?:(\d{1,6})s)?$/;

function startSeconds(value: string | null): number {
  if (!value) return 0;
  if (PLAIN_SECONDS.test(value)) return Number(value);
  const match = CLOCK_TIME.exec(value);
  if (!match || (match[1] ?? match[2] ?? match[3]) === undefined) return 0;
  return Number(match[1] ?? 0) * 3600 + Number(match[2] ?? 0) * 60 + Number(match[3] ?? 0);
}

function youtubeId(url: URL, host: string): string | null {
  const segments = url.pathname.split("/").filter((segment) => segment !== "");
  if (host === YOUTUBE_SHORT_HOST) return segments[0] ?? null;
  if (!YOUTUBE_HOSTS.has(host)) return null;
  if (url.pathname === "/watch") return url.searchParams.get("v");
  if (["embed", "shorts", "live", "v"].includes(segments[0] ?? "")) return segments[1] ?? null;
  return null;
}

function vimeoId(url: URL, host: string): string | null {
  const path = url.pathname;
  if (host === VIMEO_FRAME_HOST) return /^\/video\/(\d{1,12})(?:\/|$)/.exec(path)?.[1] ?? null;
  if (!VIMEO_HOSTS.has(host)) return null;
  return (/^\/(\d{1,12})(?:\/|$)/.exec(path) ?? /^\/channels\/[^/]+\/(\d{1,12})(?:\/|$)/.exec(path))?.[1] ?? null;
}

/** Recognises an address for a web embed; undefined when it is no usable absolute http(s) address. */
export function parseWebEmbed(text: string): WebEmbedInfo | undefined {
  const trimmed = typeof text === "string" ? text.trim() : "";
  if (trimmed === "" || /[\s<>"]/.test(trimmed)) return undefined;
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return undefined;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return undefined;
  if (url.username !== "" || url.password !== "") return undefined;
  const host = url.hostname.toLowerCase();
  const base: WebEmbedInfo = { url: url.href, provider: "link", host, label: host };
  if (url.protocol !== "https:") return base;

  const youtube = youtubeId(url, host);
  if (youtube !== null && VIDEO_ID.test(youtube)) {
    const start = startSeconds(url.searchParams.get("t") ?? url.searchParams.get("start"));
    const frameUrl = `https://${YOUTUBE_FRAME_HOST}/embed/${youtube}${start > 0 ? `?start=${start}` : ""}`;
    return { ...base, provider: "youtube", label: "YouTube video", frameUrl, frameHost: YOUTUBE_FRAME_HOST };
  }
  const vimeo = vimeoId(url, host);
  if (vimeo !== null) {
    const frameUrl = `https://${VIMEO_FRAME_HOST}/video/${vimeo}?dnt=1`;
    return { ...base, provider: "vimeo", label: "Vimeo video", frameUrl, frameHost: VIMEO_FRAME_HOST };
  }
  return base;
}

function externalLinkHtml(url: string): string {
  const escaped = escapeText(url);
  return `<a class="cr-link cr-link-external cr-web-embed-url" href="${escaped}" target="_blank" rel="noopener noreferrer">${escaped}</a>`;
}

/** The placeholder HTML of a web embed; it loads nothing by itself. */
export function renderWebEmbed(url: string): string {
  const info = parseWebEmbed(url);
  if (!info) {
    const shown = typeof url === "string" && url.trim() !== "" ? url.trim() : "no address given";
    return `<div class="cr-web-embed cr-web-embed-invalid"><span class="cr-web-embed-note">Embed: ${escapeText(shown)}</span></div>\n`;
  }
  if (info.provider === "link") {
    return (
      `<div class="cr-web-embed cr-web-embed-link" data-web-embed="link">` +
      `<span class="cr-web-embed-host">${escapeText(info.host)}</span>${externalLinkHtml(info.url)}</div>\n`
    );
  }
  const frameHost = info.frameHost ?? "";
  return (
    `<div class="cr-web-embed cr-web-embed-frame cr-web-embed-${info.provider}" data-web-embed="${info.provider}" data-url="${escapeText(info.url)}">` +
    `<button type="button" class="cr-web-embed-load" aria-label="${escapeText(`Load ${info.label} from ${frameHost}`)}">` +
    `<span class="cr-web-embed-play" aria-hidden="true"></span>` +
    `<span class="cr-web-embed-text"><span class="cr-web-embed-title">${escapeText(info.label)}</span>` +
    `<span class="cr-web-embed-note">${escapeText(`Click to load from ${frameHost}. Nothing is fetched until you do.`)}</span></span>` +
    `</button>${externalLinkHtml(info.url)}</div>\n`
  );
}

// The frame address is built again from `data-url` (every data attribute
// survives the sanitiser, so its value is untrusted) and must name a listed
// player host over https on the default port.
function checkedFrameUrl(info: WebEmbedInfo | undefined): URL | null {
  if (!info?.frameUrl) return null;
  try {
    const frame = new URL(info.frameUrl);
    if (frame.protocol !== "https:" || frame.port !== "") return null;
    return EMBED_FRAME_HOSTS.includes(frame.hostname.toLowerCase()) ? frame : null;
  } catch {
    return null;
  }
}

/**
 * Handles a click inside a web embed's load button: builds the frame, or in the
 * offline form hands the address to `openExternal`. Answers whether the click was taken.
 */
export function handleWebEmbedClick(target: EventTarget | null, openExternal: (url: string) => unknown): boolean {
  const element = target as Element | null;
  if (!element || typeof element.closest !== "function") return false;
  const button = element.closest(".cr-web-embed-load");
  const embed = button?.closest(".cr-web-embed");
  if (!button || !embed) return false;
  const url = embed.getAttribute("data-url") ?? "";
  if (embed.getAttribute("data-offline") === "true") {
    try {
      void Promise.resolve(openExternal(url)).catch(() => undefined);
    } catch {
      // an opener failure is reported by the opener itself
    }
    return true;
  }
  if (embed.classList.contains("is-loaded")) return false;
  const info = parseWebEmbed(url);
  const frameUrl = checkedFrameUrl(info);
  if (!info || !frameUrl) return false;
  const document = embed.ownerDocument;
  const frame = document.createElement("iframe");
  for (const [name, value] of Object.entries(EMBED_IFRAME_ATTRIBUTES)) frame.setAttribute(name, value);
  if (frameUrl.hostname === YOUTUBE_FRAME_HOST) frame.setAttribute("referrerpolicy", "strict-origin-when-cross-origin");
  frame.setAttribute("allowfullscreen", "");
  frame.setAttribute("title", info.label);
  frame.className = "cr-web-embed-iframe";
  frame.setAttribute("src", frameUrl.href);
  const box = document.createElement("div");
  box.className = "cr-web-embed-box";
  box.appendChild(frame);
  button.replaceWith(box);
  embed.classList.add("is-loaded");
  return true;
}

/** Turns video embeds into open-in-browser buttons (inside the Android shell, where frames cannot play). */
export function markWebEmbedsOffline(root: ParentNode): void {
  for (const embed of Array.from(root.querySelectorAll(".cr-web-embed-frame"))) {
    if (embed.getAttribute("data-offline") === "true") continue;
    embed.setAttribute("data-offline", "true");
    const title = embed.querySelector(".cr-web-embed-title")?.textContent?.trim() || "Video";
    embed.querySelector(".cr-web-embed-load")?.setAttribute("aria-label", `Open ${title} in the browser`);
    const note = embed.querySelector(".cr-web-embed-note");
    if (note) note.textContent = "Open in browser. Videos cannot play inside the Android app.";
  }
}
