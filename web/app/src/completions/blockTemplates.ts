// The block templates offered by the "/" menu.

/** One block template: its text, and the part selected after it is inserted. */
export interface BlockTemplate {
  readonly id: string;
  readonly label: string;
  readonly keywords: readonly string[];
  readonly text: string;
  /** Selected after insertion; when absent from the text the cursor goes to its end. */
  readonly selected: string;
}

const FENCE = "```";

/** The templates in menu order. */
export const BLOCK_TEMPLATES: readonly BlockTemplate[] = [
  { id: "callout", label: "Callout", keywords: ["note", "info", "tip", "warning", "admonition"], text: "> [!note] Title\n> Text", selected: "Title" },
  { id: "toggle", label: "Toggle", keywords: ["collapse", "details", "expand", "fold"], text: ":::toggle Title\nHidden content\n:::", selected: "Title" },
  { id: "embed", label: "Web embed", keywords: ["video", "youtube", "vimeo", "iframe", "url"], text: ":::embed https://\n:::", selected: "https://" },
  { id: "table", label: "Table", keywords: ["grid", "columns"], text: "| Column 1 | Column 2 |\n| --- | --- |\n|  |  |", selected: "Column 1" },
  { id: "code", label: "Code block", keywords: ["snippet", "fence", "pre"], text: FENCE + "\ncode\n" + FENCE, selected: "code" },
  { id: "math", label: "Math block", keywords: ["latex", "equation", "formula"], text: "$$\nx^2\n$$", selected: "x^2" },
  { id: "task", label: "Task", keywords: ["todo", "checkbox", "check"], text: "- [ ] Task", selected: "Task" },
  { id: "h1", label: "Heading 1", keywords: ["title", "h1"], text: "# Heading", selected: "Heading" },
  { id: "h2", label: "Heading 2", keywords: ["subtitle", "h2"], text: "## Heading", selected: "Heading" },
  { id: "h3", label: "Heading 3", keywords: ["h3"], text: "### Heading", selected: "Heading" },
  { id: "divider", label: "Divider", keywords: ["rule", "hr", "separator", "line"], text: "---\n", selected: "" },
];

/** The templates whose label words or keywords start with the typed text, in menu order. */
export function matchingTemplates(typed: string): BlockTemplate[] {
  const query = typed.toLowerCase();
  return BLOCK_TEMPLATES.filter((template) => [...template.label.toLowerCase().split(" "), ...template.keywords].some((word) => word.startsWith(query)));
}
