import { DEMO_MAP_NOTE, DEMO_MAP_PATH, FIXED_NOTE_COUNT, KYOTO_MAP_SVG, fixedDemoNotes } from "./demoNotes";

/** Options of `generateDemoVault`. */
export interface DemoVaultOptions {
  /** How many notes (default 40). */
  notes?: number;
  /** The random seed (default 1); one seed always gives the same vault. */
  seed?: number;
}

const ADJECTIVES = [
  "quiet", "bright", "small", "hidden", "open", "slow", "rapid", "simple",
  "curious", "gentle", "bold", "distant", "golden", "modest", "patient", "wild",
];
const NOUNS = [
  "garden", "river", "lantern", "map", "bridge", "habit", "archive", "compass", "harbor", "signal",
  "forest", "letter", "window", "engine", "ladder", "market", "island", "notebook", "orchard", "summit",
];
const SUBJECTS = [
  "A good note", "Every system", "The first draft", "A small habit", "Our best work", "A clear question",
  "The morning walk", "Each link", "A quiet room", "The old map", "A long project", "Curiosity",
];
const PREDICATES = [
  "grows with attention", "needs room to breathe", "hides a simpler idea", "connects distant thoughts",
  "rewards patience", "starts with a question", "changes over time", "works best in pairs",
  "fades without review", "turns into something new",
];
const QUALIFIERS = ["most of the time", "in the long run", "surprisingly often", "when nobody is looking", "at least for me", "more than expected"];
const TAGS = [
  "evergreen", "idea", "projects", "travel", "books", "health", "productivity", "philosophy", "writing",
  "learning", "recipes", "tools", "meta", "research", "project/alpha", "project/beta", "area/work", "area/home",
];
const FOLDERS: readonly [string, number][] = [
  ["", 4],
  ["Ideas", 4],
  ["Projects", 3],
  ["References", 3],
  ["Books", 1],
  ["Clippings", 1],
  ["Meta", 1],
];
const FOLDER_WEIGHT_TOTAL = 17;
const STATUSES = ["draft", "active", "done", "someday"];
const TASK_VERBS = ["review", "cleanup", "draft", "outline"];

/** The mulberry32 generator: a small, fast, seeded source of values in [0, 1). */
export function mulberry32(seed: number): () => number {
  let state = seed | 0;
  return () => {
    state = (state + 0x6d2b79f5) | 0;
    let t = Math.imul(state ^ (state >>> 15), 1 | state);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function capitalize(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function titleOf(path: string): string {
  const name = path.slice(path.lastIndexOf("/") + 1);
  return name.endsWith(".md") ? name.slice(0, -3) : name;
}

/** The random choices of one generated vault. */
class Draws {
  constructor(private readonly next: () => number) {}
  value(): number {
    return this.next();
  }
  pick<T>(list: readonly T[]): T {
    return list[Math.floor(this.next() * list.length)];
  }
  chance(probability: number): boolean {
    return this.next() < probability;
  }
  /** A whole number from `low` to `high`, both included. */
  between(low: number, high: number): number {
    return low + Math.floor(this.next() * (high - low + 1));
  }
}

/**
 * A sample vault: the fixed notes first, then seeded generated ones, and the
 * sketch map when the trip note that embeds it is among them. The same options
 * always give the same vault.
 */
export function generateDemoVault(options: DemoVaultOptions = {}): Map<string, string> {
  const count = Math.max(0, Math.trunc(Number.isFinite(options.notes) ? (options.notes as number) : 40));
  const draws = new Draws(mulberry32(options.seed ?? 1));
  const files = new Map<string, string>();

  const fixed = fixedDemoNotes(count);
  const reserved = new Set<string>();
  const fixedTargets: string[] = [];
  for (const note of fixed) {
    files.set(note.path, note.text);
    const title = titleOf(note.path);
    reserved.add(title.toLowerCase());
    if (!note.path.startsWith("Daily/") && !note.path.startsWith("Templates/")) fixedTargets.push(title);
  }
  if (fixed.some((note) => note.path === DEMO_MAP_NOTE)) files.set(DEMO_MAP_PATH, KYOTO_MAP_SVG);

  const generated: { title: string; folder: string }[] = [];
  for (let i = 0; i < count - FIXED_NOTE_COUNT; i++) {
    let title = `${draws.pick(ADJECTIVES)} ${draws.pick(NOUNS)}`;
    if (draws.chance(0.45)) title += ` for ${draws.pick(NOUNS)}`;
    title = capitalize(title);
    let unique = title;
    for (let n = 2; reserved.has(unique.toLowerCase()); n++) unique = `${title} ${n}`;
    reserved.add(unique.toLowerCase());
    generated.push({ title: unique, folder: pickFolder(draws) });
  }

  const targets = [...fixedTargets, ...generated.map((note) => note.title)];
  const sentence = () => {
    let text = `${draws.pick(SUBJECTS)} ${draws.pick(PREDICATES)}`;
    if (draws.chance(0.3)) text += ` ${draws.pick(QUALIFIERS)}`;
    return text + ".";
  };
  const link = () => {
    const target = draws.pick(targets);
    const r = draws.value();
    if (r < 0.12) return `[[${target}|${target.toLowerCase()}]]`;
    if (r < 0.2) return `[[${target}#${capitalize(draws.pick(NOUNS))}]]`;
    return `[[${target}]]`;
  };
  const paragraph = () => {
    const sentences = Array.from({ length: draws.between(2, 5) }, sentence);
    const seeAt = Math.floor(draws.value() * sentences.length);
    sentences[seeAt] += ` See ${link()}.`;
    if (draws.chance(0.3)) sentences[sentences.length - 1] += ` Also ${link()}.`;
    return sentences.join(" ");
  };

  generated.forEach((note, position) => {
    const lines: string[] = [];
    const tags = [draws.pick(TAGS)];
    if (draws.chance(0.4)) {
      const second = draws.pick(TAGS);
      if (!tags.includes(second)) tags.push(second);
    }
    if (draws.chance(0.6)) {
      lines.push("---", `tags: [${tags.join(", ")}]`);
      if (draws.chance(0.2)) lines.push(`aliases: [${note.title.split(" ")[0]} ${draws.pick(NOUNS)}]`);
      if (draws.chance(0.5)) {
        const month = String(draws.between(1, 12)).padStart(2, "0");
        const day = String(draws.between(1, 28)).padStart(2, "0");
        lines.push(`created: 2025-${month}-${day}`);
      }
      if (note.folder === "Projects") lines.push(`status: ${draws.pick(STATUSES)}`);
      if (note.folder === "Books") {
        lines.push(`rating: ${draws.between(1, 5)}`, `author: ${capitalize(draws.pick(NOUNS))} Author`);
      }
      lines.push("---");
    }
    if (draws.chance(0.8)) lines.push(`# ${note.title}`, "");
    lines.push(paragraph(), "");
    const sections = draws.between(0, 2);
    for (let s = 0; s < sections; s++) {
      lines.push(`## ${capitalize(draws.pick(NOUNS))}`);
      if (draws.chance(0.5)) {
        const items = draws.between(2, 4);
        for (let k = 0; k < items; k++) {
          let item = `- ${sentence()}`;
          if (draws.chance(0.3)) item += ` ${link()}`;
          lines.push(item);
        }
      } else {
        lines.push(paragraph());
      }
      lines.push("");
    }
    if (draws.chance(0.25)) {
      lines.push("## To-do");
      const tasks = draws.between(2, 4);
      for (let k = 0; k < tasks; k++) {
        const done = draws.chance(0.4);
        lines.push(`- [${done ? "x" : " "}] ${capitalize(draws.pick(NOUNS))} ${draws.pick(TASK_VERBS)}`);
      }
      lines.push("");
    }
    if (draws.chance(0.4)) lines.push(tags.map((tag) => `#${tag}`).join(" "));
    if (draws.chance(0.05)) lines.push(`${sentence()} ^b${position.toString(36)}`);
    if (draws.chance(0.08)) {
      lines.push("```js", 'const sample = "[[Not a link]] #not-a-tag";', "```");
    }
    if (draws.chance(0.03)) lines.push("![[kyoto-map.svg]]");
    if (draws.chance(0.1)) {
      const text = draws.pick(targets);
      const destination = draws.pick(targets);
      lines.push(`[${text}](${encodeURIComponent(destination)}.md)`);
    }
    const path = note.folder === "" ? `${note.title}.md` : `${note.folder}/${note.title}.md`;
    files.set(path, lines.join("\n"));
  });
  return files;
}

function pickFolder(draws: Draws): string {
  let rest = draws.value() * FOLDER_WEIGHT_TOTAL;
  for (const [folder, weight] of FOLDERS) {
    rest -= weight;
    if (rest <= 0) return folder;
  }
  return FOLDERS[FOLDERS.length - 1][0];
}
