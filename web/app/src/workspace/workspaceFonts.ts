/**
 * The font faces the workspace draws its chrome with: the interface font in
 * the weights of labels, buttons and headings, the display font of a new
 * tab's title and the code font of an open note. The page loads a face only
 * when some text first needs it, and the faces swap in: without this, the
 * workspace's first frame draws folder names and buttons in a fallback font
 * and lays itself out again once the face arrives.
 */
export const WORKSPACE_FONT_FACES: readonly string[] = [
  "400 13px 'Geist Sans'",
  "500 13px 'Geist Sans'",
  "600 13px 'Geist Sans'",
  "400 13px 'Instrument Serif'",
  "400 13px 'Geist Mono'",
];

/** The part of the page's font set this needs (absent where the page has none, as under jsdom). */
export interface FontLoader {
  load(font: string): Promise<unknown>;
}

function pageFonts(): FontLoader | undefined {
  return typeof document === "undefined" ? undefined : (document as { fonts?: FontLoader }).fonts;
}

/**
 * Starts loading the workspace's faces, so that they are ready when a vault's
 * workspace is first drawn; nothing waits for them. A face that cannot be
 * loaded stays the fallback it would have been.
 */
export function preloadWorkspaceFonts(fonts: FontLoader | undefined = pageFonts()): void {
  if (!fonts || typeof fonts.load !== "function") return;
  for (const face of WORKSPACE_FONT_FACES) {
    try {
      fonts.load(face).catch(() => undefined);
    } catch {
      // A font set that refuses the request leaves the face to load when drawn.
    }
  }
}
