/** The longest icon text, in UTF-16 units. */
const MAX_ICON_LENGTH = 32;
/** Without grapheme segmentation, an icon may have at most this many code points. */
const MAX_CODE_POINTS_UNSEGMENTED = 10;
const ICON_KEY = "icon";

// What an emoji is made of: pictographs, skin-tone modifiers, regional
// indicators (flags), keycap bases and the keycap mark, variation selectors,
// the zero-width joiner and tag characters.
const EMOJI_PART = /^(?:\p{Extended_Pictographic}|\p{Emoji_Modifier}|\p{Regional_Indicator}|[0-9#*]|\u20E3|[\uFE0E\uFE0F]|\u200D|[\u{E0020}-\u{E007F}])$/u;
// At least one of these makes the text an emoji rather than, say, a digit.
const EMOJI_CORE = /\p{Extended_Pictographic}|\p{Regional_Indicator}|\u20E3/u;

const segmenter: Intl.Segmenter | null = typeof Intl !== "undefined" && "Segmenter" in Intl ? new Intl.Segmenter(undefined, { granularity: "grapheme" }) : null;

/** The frontmatter key that holds the icon: `icon` itself, else the first key equal to it ignoring letter case. */
export function noteIconKey(frontmatter: Readonly<Record<string, unknown>> | null | undefined): string | null {
  if (!frontmatter || typeof frontmatter !== "object") return null;
  if (Object.prototype.hasOwnProperty.call(frontmatter, ICON_KEY)) return ICON_KEY;
  return Object.keys(frontmatter).find((key) => key.toLowerCase() === ICON_KEY) ?? null;
}

/** Whether a text is one emoji: emoji code points only, at least one real emoji, one grapheme. */
export function isSingleEmoji(text: string): boolean {
  if (text.length === 0 || text.length > MAX_ICON_LENGTH || text.trim() !== text) return false;
  const points = [...text];
  if (!points.every((point) => EMOJI_PART.test(point)) || !EMOJI_CORE.test(text)) return false;
  if (segmenter) {
    let count = 0;
    for (const _ of segmenter.segment(text)) if (++count > 1) return false;
    return count === 1;
  }
  return points.length <= MAX_CODE_POINTS_UNSEGMENTED;
}

/** A note's emoji icon from its frontmatter, or null when it has none that passes the icon rule. */
export function noteIcon(frontmatter: Readonly<Record<string, unknown>> | null | undefined): string | null {
  const key = noteIconKey(frontmatter);
  if (key === null) return null;
  const value = frontmatter![key];
  if (typeof value !== "string") return null;
  const icon = value.trim();
  return isSingleEmoji(icon) ? icon : null;
}
