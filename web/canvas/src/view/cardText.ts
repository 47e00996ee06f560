import { baseName } from "@corvane/shared-types";
import type { CanvasNode } from "../canvasData";
import { displayHost } from "./linkCards";

/** Longest card text that is rendered; the rest is left out behind an ellipsis. */
export const CARD_TEXT_LIMIT = 12_000;
const SUMMARY_LIMIT = 120;

// The rest of the line may end in the "\r" of a CRLF text, which stays in place.
const TASK_LINE = /^(\s*(?:[-*+]|\d+[.)])\s+\[)([^\]])(\][^\n]*)$/;

/** The text to render for a card: cut to the limit and followed by an italic ellipsis when longer. */
export function cardRenderText(text: string): string {
  return text.length > CARD_TEXT_LIMIT ? `${text.slice(0, CARD_TEXT_LIMIT)}\n\n*...*` : text;
}

/** The text with the task box on `line` ticked or cleared; unchanged when that line holds no task. */
export function toggleTaskInText(text: string, line: number): string {
  const lines = text.split("\n");
  const current = lines[line];
  if (!Number.isInteger(line) || current === undefined) return text;
  const match = TASK_LINE.exec(current);
  if (match === null) return text;
  lines[line] = `${match[1]}${match[2] === " " ? "x" : " "}${match[3]}`;
  return lines.join("\n");
}

/** The one line a card shows at low zoom. */
export function cardSummary(node: CanvasNode): string {
  if (node.type === "file") return baseName(node.file ?? "");
  if (node.type === "link") return displayHost(node.url ?? "");
  if (node.type === "group") return node.label ?? "";
  for (const raw of (node.text ?? "").split("\n")) {
    const line = raw.replace(/^[#\s]+/, "").trim();
    if (line !== "" && line !== "---") return line.slice(0, SUMMARY_LIMIT);
  }
  return "";
}

/** The level of detail the cards are drawn at for a zoom. */
export function levelOfDetail(zoom: number): "low" | "mid" | "high" {
  if (zoom < 0.28) return "low";
  if (zoom < 0.6) return "mid";
  return "high";
}
