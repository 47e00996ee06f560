// The callout types: each with its aliases, icon, colour and default title. The
// first entry is the default for an unknown or empty type.

/** One callout type. */
export interface CalloutType {
  type: string;
  aliases: readonly string[];
  icon: string;
  color: string;
  title: string;
}

/** Every callout type, in display order; the first is the default. */
export const CALLOUT_TYPES: readonly CalloutType[] = [
  { type: "note", aliases: [], icon: "edit", color: "blue", title: "Note" },
  { type: "abstract", aliases: ["summary", "tldr"], icon: "file-text", color: "cyan", title: "Abstract" },
  { type: "info", aliases: [], icon: "info", color: "blue", title: "Info" },
  { type: "todo", aliases: [], icon: "checkbox", color: "blue", title: "Todo" },
  { type: "tip", aliases: ["hint", "important"], icon: "sparkle", color: "cyan", title: "Tip" },
  { type: "success", aliases: ["check", "done"], icon: "check", color: "green", title: "Success" },
  { type: "question", aliases: ["help", "faq"], icon: "info", color: "yellow", title: "Question" },
  { type: "warning", aliases: ["caution", "attention"], icon: "warning", color: "orange", title: "Warning" },
  { type: "failure", aliases: ["fail", "missing"], icon: "x", color: "red", title: "Failure" },
  { type: "danger", aliases: ["error"], icon: "error", color: "red", title: "Danger" },
  { type: "bug", aliases: [], icon: "code", color: "red", title: "Bug" },
  { type: "example", aliases: [], icon: "list", color: "purple", title: "Example" },
  { type: "quote", aliases: ["cite"], icon: "quote", color: "gray", title: "Quote" },
];

const BY_NAME: ReadonlyMap<string, CalloutType> = new Map(
  CALLOUT_TYPES.flatMap((entry) => [entry.type, ...entry.aliases].map((name) => [name, entry] as const)),
);

/**
 * A written callout type in its canonical form: trimmed, lower case, each run of
 * other characters than a–z, 0–9, "_" and "-" turned into one "-", dashes trimmed.
 */
export function normalizeCalloutName(name: string): string {
  return name
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9_-]+/g, "-")
    .replace(/^-+|-+$/g, "");
}

/** The callout type for a type or alias, or undefined for an unknown name. */
export function lookupCallout(name: string): CalloutType | undefined {
  return BY_NAME.get(normalizeCalloutName(typeof name === "string" ? name : ""));
}
