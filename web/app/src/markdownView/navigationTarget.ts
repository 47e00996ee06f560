// The line a one-shot navigation target (line, heading or block) points at.
import { parseNote, slugifyHeading } from "@corvane/markdown";

/** Where to go when a pane opens or is asked to: a line, a heading or a block. */
export type NavigationTarget = { readonly line: number } | { readonly heading: string } | { readonly block: string };

/** The target carried by a leaf state, if any (a line first, then a heading, then a block). */
export function navigationTargetOf(state: Readonly<Record<string, unknown>>): NavigationTarget | null {
  const own = (key: string) => (Object.prototype.hasOwnProperty.call(state, key) ? state[key] : undefined);
  const line = own("line");
  if (typeof line === "number" && Number.isFinite(line)) return { line: Math.max(0, Math.floor(line)) };
  const heading = own("heading");
  if (typeof heading === "string") return { heading };
  const block = own("block");
  if (typeof block === "string") return { block };
  return null;
}

/** The zero-based line of the target in `text`, or null when nothing matches. */
export function targetLine(text: string, target: NavigationTarget): number | null {
  if ("line" in target) return target.line;
  const note = parseNote(text);
  if ("heading" in target) {
    const wanted = target.heading.trim().toLowerCase();
    const slug = slugifyHeading(target.heading);
    const found = note.headings.find((heading) => heading.text.trim().toLowerCase() === wanted || heading.slug === slug);
    return found === undefined ? null : found.line;
  }
  const block = note.blocks.find((entry) => entry.id === target.block);
  return block === undefined ? null : block.line;
}
