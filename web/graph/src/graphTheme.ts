/** The colours and font the renderer draws with. */
export interface GraphTheme {
  readonly node: string;
  readonly nodeHot: string;
  readonly edge: string;
  readonly label: string;
  readonly background: string;
  readonly accent: string;
  readonly hub: string;
  readonly font: string;
}

/** Each theme colour's custom property and the value used when the property is empty. */
export const GRAPH_THEME_PROPERTIES: Readonly<Record<Exclude<keyof GraphTheme, "font">, readonly [string, string]>> = Object.freeze({
  node: ["--cr-graph-node", "#8f8c86"],
  nodeHot: ["--cr-graph-node-hot", "#4fd1a1"],
  edge: ["--cr-graph-edge", "#3a3a41"],
  label: ["--cr-text-muted", "#a5a19a"],
  background: ["--cr-bg", "#121214"],
  accent: ["--cr-accent", "#f2a65a"],
  hub: ["--cr-text", "#ece9e4"],
});

const FALLBACK_FONT = "system-ui, -apple-system, Segoe UI, sans-serif";

/** Reads the theme from an element's custom properties, with the given overrides on top. */
export function readGraphTheme(element: Element, overrides: Partial<GraphTheme> = {}): GraphTheme {
  const style = typeof getComputedStyle === "function" ? getComputedStyle(element) : null;
  const read = (property: string) => style?.getPropertyValue(property).trim() ?? "";
  const theme: Record<string, string> = {};
  for (const [key, [property, fallback]] of Object.entries(GRAPH_THEME_PROPERTIES)) theme[key] = read(property) || fallback;
  theme.font = read("--cr-font-ui") || FALLBACK_FONT;
  return { ...(theme as unknown as GraphTheme), ...definedOverrides(overrides) };
}

function definedOverrides(overrides: Partial<GraphTheme>): Partial<GraphTheme> {
  const out: Record<string, string> = {};
  for (const [key, value] of Object.entries(overrides)) if (typeof value === "string" && value !== "") out[key] = value;
  return out as Partial<GraphTheme>;
}
