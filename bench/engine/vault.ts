// A seeded generator of realistic vaults: nested folders, frontmatter, tags,
// headings, wikilinks and Markdown links between the notes, and attachments.
// Shared by the engine benchmarks so that every figure runs on the same corpus.

/** A small, fast seeded random source (mulberry32). */
export function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const SYLLABLES = ["ka", "lo", "mi", "ren", "tor", "vel", "sa", "din", "mor", "el", "qua", "bri", "sto", "fen", "ar", "ul", "ne", "zo", "pa", "gri"];
const COMMON = ["the", "a", "and", "of", "to", "in", "is", "for", "on", "with", "that", "this", "it", "as", "by", "from", "we", "our", "next", "plan"];
const TOPICS = ["garden", "project", "meeting", "recipe", "travel", "reading", "budget", "health", "music", "design", "research", "family"];

export interface GeneratedVault {
  /** Vault path → text (notes, canvases) or bytes (attachments). */
  files: Map<string, string | Uint8Array>;
  notePaths: string[];
  /** Sum of the notes' text lengths in UTF-8 bytes. */
  noteBytes: number;
}

export interface VaultShape {
  notes: number;
  seed?: number;
  /** One attachment per this many notes. */
  attachmentEvery?: number;
  /** Spread the notes over this many nested folders (ten under each) instead of the topic folders. */
  folders?: number;
}

/** Folder count of each level of the nested layout. */
const FOLDERS_PER_PARENT = 10;

function pick<T>(random: () => number, items: readonly T[]): T {
  return items[Math.floor(random() * items.length)];
}

function makeVocabulary(random: () => number, size: number): string[] {
  const words = new Set<string>();
  while (words.size < size) {
    const count = 2 + Math.floor(random() * 3);
    let word = "";
    for (let i = 0; i < count; i++) word += pick(random, SYLLABLES);
    words.add(word);
  }
  return [...words];
}

/** Generates a vault of `notes` notes in nested folders; the same seed gives the same vault. */
export function generateVault(shape: VaultShape): GeneratedVault {
  const random = seededRandom(shape.seed ?? 42);
  const vocabulary = makeVocabulary(random, 3000);
  const word = () => (random() < 0.45 ? pick(random, COMMON) : pick(random, vocabulary));
  const folders: string[] = [];
  if (shape.folders !== undefined) {
    // Folder i sits in folder i / 10 - 1: ten at the top, ten in each of those, and so on.
    for (let i = 0; i < shape.folders; i++) {
      const name = `${pick(random, TOPICS)} ${i}`;
      folders.push(i < FOLDERS_PER_PARENT ? name : `${folders[Math.floor(i / FOLDERS_PER_PARENT) - 1]}/${name}`);
    }
  } else {
    for (const topic of TOPICS) {
      folders.push(topic.charAt(0).toUpperCase() + topic.slice(1));
      for (let sub = 0; sub < 6; sub++) folders.push(`${folders[folders.length - 1 - sub]}/${pick(random, vocabulary)} ${sub}`);
    }
  }
  const notePaths: string[] = [];
  const stems: string[] = [];
  for (let i = 0; i < shape.notes; i++) {
    const stem = `${pick(random, vocabulary)} ${pick(random, vocabulary)} ${i}`;
    const folder = random() < 0.1 ? "" : pick(random, folders);
    stems.push(stem);
    notePaths.push(folder === "" ? `${stem}.md` : `${folder}/${stem}.md`);
  }
  const attachments: string[] = [];
  const attachmentEvery = shape.attachmentEvery ?? 20;
  for (let i = 0; i < Math.floor(shape.notes / attachmentEvery); i++) {
    attachments.push(`Attachments/${pick(random, vocabulary)} ${i}.${random() < 0.8 ? "png" : "pdf"}`);
  }

  const files = new Map<string, string | Uint8Array>();
  const encoder = new TextEncoder();
  let noteBytes = 0;
  const sentence = () => {
    const length = 6 + Math.floor(random() * 14);
    const words: string[] = [];
    for (let i = 0; i < length; i++) words.push(word());
    words[0] = words[0].charAt(0).toUpperCase() + words[0].slice(1);
    return words.join(" ") + ".";
  };
  const linkTo = (from: string) => {
    const target = Math.floor(random() * notePaths.length);
    const roll = random();
    if (roll < 0.6) return `[[${stems[target]}]]`;
    if (roll < 0.75) return `[[${stems[target]}#Overview|${pick(random, vocabulary)}]]`;
    if (roll < 0.9) {
      const fromFolder = from.includes("/") ? from.slice(0, from.lastIndexOf("/")) : "";
      const up = fromFolder === "" ? "" : "../".repeat(fromFolder.split("/").length);
      return `[${pick(random, vocabulary)}](${encodeURI(up + notePaths[target])})`;
    }
    return `[[${stems[target]}^b${Math.floor(random() * 3)}]]`;
  };

  notePaths.forEach((path, index) => {
    const lines: string[] = ["---"];
    lines.push(`tags: [${pick(random, TOPICS)}, ${pick(random, TOPICS)}/${pick(random, vocabulary)}]`);
    if (random() < 0.3) lines.push(`aliases: [${pick(random, vocabulary)} ${pick(random, vocabulary)}]`);
    lines.push(`created: 2023-${String(1 + Math.floor(random() * 12)).padStart(2, "0")}-${String(1 + Math.floor(random() * 28)).padStart(2, "0")}`);
    lines.push(`status: ${pick(random, ["open", "done", "waiting"])}`);
    lines.push(`priority: ${1 + Math.floor(random() * 5)}`);
    lines.push("---", `# ${stems[index]}`, "");
    const sections = 2 + Math.floor(random() * 4);
    for (let s = 0; s < sections; s++) {
      lines.push(`## ${s === 0 ? "Overview" : `${pick(random, vocabulary)} ${pick(random, vocabulary)}`}`, "");
      const paragraphs = 1 + Math.floor(random() * 3);
      for (let p = 0; p < paragraphs; p++) {
        const parts: string[] = [];
        const count = 2 + Math.floor(random() * 4);
        for (let k = 0; k < count; k++) {
          parts.push(sentence());
          if (random() < 0.35) parts.push(linkTo(path));
          if (random() < 0.1) parts.push(`#${pick(random, TOPICS)}`);
        }
        lines.push(parts.join(" ") + (random() < 0.2 ? ` ^b${p}` : ""), "");
      }
      if (random() < 0.4) lines.push(`- [${random() < 0.5 ? "x" : " "}] ${sentence()}`, `- [ ] ${sentence()}`, "");
      if (attachments.length > 0 && random() < 0.1) lines.push(`![[${baseNameOf(pick(random, attachments))}]]`, "");
    }
    const text = lines.join("\n");
    noteBytes += encoder.encode(text).length;
    files.set(path, text);
  });
  for (const attachment of attachments) {
    const bytes = new Uint8Array(256 + Math.floor(random() * 2048));
    for (let i = 0; i < bytes.length; i++) bytes[i] = Math.floor(random() * 256);
    files.set(attachment, bytes);
  }
  for (let i = 0; i < Math.max(1, Math.floor(shape.notes / 500)); i++) {
    const nodes = [0, 1, 2].map((k) => ({ id: `n${k}`, type: "file", file: pick(random, notePaths), x: k * 300, y: 0, width: 250, height: 60 }));
    files.set(`Boards/board ${i}.canvas`, JSON.stringify({ nodes, edges: [] }, null, "\t"));
  }
  return { files, notePaths, noteBytes };
}

function baseNameOf(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}
