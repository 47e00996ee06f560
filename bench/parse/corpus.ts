// A seeded generator of realistic notes: frontmatter, headings, paragraphs with
// links, tags, emphasis and math, lists and tasks, quotes, code blocks and tables.
// Shared by the parse and render benchmarks so both measure the same texts.

/** One generated note. */
export interface CorpusNote {
  path: string;
  text: string;
}

/** What to generate. */
export interface CorpusOptions {
  seed?: number;
  notes?: number;
}

/** A small, fast, seeded pseudo-random source (mulberry32). */
export function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let value = state;
    value = Math.imul(value ^ (value >>> 15), value | 1);
    value ^= value + Math.imul(value ^ (value >>> 7), value | 61);
    return ((value ^ (value >>> 14)) >>> 0) / 4294967296;
  };
}

const WORDS = (
  "the a of to and in is it that for on with as was project meeting idea plan review " +
  "notes garden research draft weekly goal budget design system archive reading book " +
  "paper summary question answer context decision follow up later today tomorrow " +
  "café naïve résumé über straße données 東京 日本語 知識 emoji 🙂 quickly carefully " +
  "server client database index search graph canvas editor preview render parse"
).split(" ");
const TITLES = ["Project Alpha", "Reading List", "Weekly Review", "Garden Plan", "Budget 2024", "Research Notes", "Ideas", "Meeting Notes", "Travel", "Recipes"];
const TAGS = ["project", "todo", "reading", "idea", "2024/plan", "area/work", "status/active", "review", "café", "garden"];
const LANGUAGES = ["js", "ts", "python", "bash", "", "json"];

function pick<T>(random: () => number, items: readonly T[]): T {
  return items[Math.floor(random() * items.length)];
}

function sentence(random: () => number, noteCount: number): string {
  const parts: string[] = [];
  const length = 6 + Math.floor(random() * 14);
  for (let index = 0; index < length; index++) {
    const roll = random();
    if (roll < 0.05) parts.push(`[[Note ${Math.floor(random() * noteCount)}${random() < 0.2 ? "#Section" : ""}${random() < 0.2 ? "|alias text" : ""}]]`);
    else if (roll < 0.07) parts.push(`[${pick(random, WORDS)} link](${random() < 0.5 ? "https://example.com/path?q=1" : `folder/Note%20${Math.floor(random() * noteCount)}.md`})`);
    else if (roll < 0.09) parts.push(`#${pick(random, TAGS)}`);
    else if (roll < 0.11) parts.push(`**${pick(random, WORDS)} ${pick(random, WORDS)}**`);
    else if (roll < 0.12) parts.push(`\`${pick(random, WORDS)}()\``);
    else if (roll < 0.13) parts.push(`$x^${Math.floor(random() * 9)}$`);
    else if (roll < 0.14) parts.push("$5");
    else if (roll < 0.15) parts.push("https://example.org/page");
    else if (roll < 0.16) parts.push(`==${pick(random, WORDS)}==`);
    else parts.push(pick(random, WORDS));
  }
  const text = parts.join(" ");
  return text.charAt(0).toUpperCase() + text.slice(1) + ".";
}

function paragraph(random: () => number, noteCount: number): string {
  const sentences: string[] = [];
  const count = 1 + Math.floor(random() * 4);
  for (let index = 0; index < count; index++) sentences.push(sentence(random, noteCount));
  return sentences.join(" ");
}

function frontmatter(random: () => number, index: number): string {
  const lines = ["---", `title: ${pick(random, TITLES)} ${index}`];
  if (random() < 0.7) lines.push(`tags: [${pick(random, TAGS)}, ${pick(random, TAGS)}]`);
  if (random() < 0.3) lines.push("aliases:", `  - Alias ${index}`);
  if (random() < 0.5) lines.push(`created: 2024-0${1 + Math.floor(random() * 9)}-1${Math.floor(random() * 9)}`);
  if (random() < 0.3) lines.push(`status: ${pick(random, ["draft", "active", "done"])}`);
  if (random() < 0.2) lines.push(`related: "[[Note ${Math.floor(random() * 100)}]]"`);
  if (random() < 0.2) lines.push(`rating: ${Math.floor(random() * 5)}`);
  lines.push("---", "");
  return lines.join("\n");
}

function block(random: () => number, noteCount: number, blockIndex: number): string {
  const roll = random();
  if (roll < 0.35) return paragraph(random, noteCount) + (random() < 0.05 ? ` ^block-${blockIndex}` : "");
  if (roll < 0.5) {
    const items: string[] = [];
    const count = 2 + Math.floor(random() * 6);
    for (let index = 0; index < count; index++) items.push(`${random() < 0.2 ? "  " : ""}- ${sentence(random, noteCount)}`);
    return items.join("\n");
  }
  if (roll < 0.6) {
    const items: string[] = [];
    const count = 2 + Math.floor(random() * 5);
    for (let index = 0; index < count; index++) items.push(`- [${random() < 0.4 ? "x" : " "}] ${sentence(random, noteCount)}`);
    return items.join("\n");
  }
  if (roll < 0.66) {
    const items: string[] = [];
    for (let index = 1; index <= 3; index++) items.push(`${index}. ${sentence(random, noteCount)}`);
    return items.join("\n");
  }
  if (roll < 0.72) return `> ${sentence(random, noteCount)}\n> ${sentence(random, noteCount)}`;
  if (roll < 0.76) return `> [!note] ${pick(random, WORDS)}\n> ${sentence(random, noteCount)}`;
  if (roll < 0.82) {
    const lines = [`\`\`\`${pick(random, LANGUAGES)}`];
    const count = 2 + Math.floor(random() * 8);
    for (let index = 0; index < count; index++) lines.push(`const value${index} = compute("${pick(random, WORDS)}", ${index}); // [[not a link]] #not-a-tag`);
    lines.push("```");
    return lines.join("\n");
  }
  if (roll < 0.85) return "$$\n\\int_0^1 x^2 \\, dx = \\frac{1}{3}\n$$";
  if (roll < 0.88) return "| Name | Value |\n| --- | ---: |\n| alpha | 1 |\n| [[Note 1\\|beta]] | 2 |";
  if (roll < 0.9) return "---";
  if (roll < 0.92) return `![[image-${blockIndex}.png|300]]`;
  if (roll < 0.94) return `%% comment about ${pick(random, WORDS)} %%`;
  return paragraph(random, noteCount);
}

function note(random: () => number, index: number, noteCount: number): string {
  const parts: string[] = [];
  if (random() < 0.8) parts.push(frontmatter(random, index));
  parts.push(`# ${pick(random, TITLES)} ${index}`, "");
  const sections = 1 + Math.floor(random() * 5);
  let blockIndex = 0;
  for (let section = 0; section < sections; section++) {
    if (section > 0) parts.push(random() < 0.85 ? `## Section ${section}` : `Section ${section}\n---`, "");
    const blocks = 1 + Math.floor(random() * 6);
    for (let count = 0; count < blocks; count++) parts.push(block(random, noteCount, blockIndex++), "");
  }
  const text = parts.join("\n");
  return random() < 0.1 ? text.replaceAll("\n", "\r\n") : text;
}

/** Generates the same notes for the same seed and count. */
export function generateCorpus(options: CorpusOptions = {}): CorpusNote[] {
  const notes = options.notes ?? 2000;
  const random = seededRandom(options.seed ?? 1);
  const corpus: CorpusNote[] = [];
  for (let index = 0; index < notes; index++) {
    corpus.push({ path: `folder ${index % 20}/Note ${index}.md`, text: note(random, index, notes) });
  }
  return corpus;
}
