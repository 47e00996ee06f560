import { isCanvasColor } from "../canvasData";

/** The six preset colours, numbered as in the file format. */
export const PRESET_COLORS = [
  { id: "1", name: "red" }, { id: "2", name: "orange" }, { id: "3", name: "yellow" },
  { id: "4", name: "green" }, { id: "5", name: "cyan" }, { id: "6", name: "purple" },
] as const;

/** The CSS value of a stored colour: a preset as its theme colour, a checked hexadecimal colour as it is. */
export function cssColor(color: string | undefined): string | undefined {
  if (color === undefined || !isCanvasColor(color)) return undefined;
  return /^[1-6]$/.test(color) ? `var(--cr-canvas-${color})` : color;
}
