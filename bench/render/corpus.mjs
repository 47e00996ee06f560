// A seeded corpus of notes in the program's Markdown dialect: headings, prose
// with wikilinks, highlights and tags, lists and tasks, callouts, code, math,
// tables, footnotes and comments, in proportions typical of a working vault.

function mulberry32(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const WORDS = (
  "the of and to in is for on that with as by this be from at are an or it was which can " +
  "note plan project meeting review draft idea research summary budget team design system " +
  "garden reading travel recipe health weekly monthly journal archive inbox reference café"
).split(" ");
const LANGUAGES = ["js", "python", "bash", "json", "rust", "sql", "ts", "text"];
const CALLOUTS = ["note", "tip", "warning", "summary", "question", "example", "danger"];

export function generateCorpus({ notes = 2000, seed = 42 } = {}) {
  const random = mulberry32(seed);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const words = (count) => Array.from({ length: count }, () => pick(WORDS)).join(" ");
  const sentence = () => {
    const parts = [];
    const length = 8 + Math.floor(random() * 14);
    for (let i = 0; i < length; i++) {
      const roll = random();
      if (roll < 0.05) parts.push(`[[${words(2)}]]`);
      else if (roll < 0.07) parts.push(`[[${words(1)}#${words(2)}|${words(1)}]]`);
      else if (roll < 0.09) parts.push(`**${words(2)}**`);
      else if (roll < 0.1) parts.push(`==${words(2)}==`);
      else if (roll < 0.11) parts.push(`#${pick(WORDS)}`);
      else if (roll < 0.12) parts.push(`\`${words(1)}\``);
      else if (roll < 0.125) parts.push(`$x_${i}^2$`);
      else if (roll < 0.13) parts.push(`[${words(1)}](https://example.com/${pick(WORDS)})`);
      else parts.push(pick(WORDS));
    }
    return `${parts.join(" ")}.`;
  };
  const paragraph = () => Array.from({ length: 1 + Math.floor(random() * 4) }, sentence).join(" ");
  const block = (index) => {
    const roll = random();
    if (roll < 0.12) return `${"#".repeat(1 + Math.floor(random() * 3))} ${words(3)}`;
    if (roll < 0.3) return Array.from({ length: 2 + Math.floor(random() * 5) }, () => `- ${sentence()}`).join("\n");
    if (roll < 0.4) return Array.from({ length: 2 + Math.floor(random() * 4) }, () => `- [${random() < 0.4 ? "x" : " "}] ${words(5)}`).join("\n");
    if (roll < 0.45) return `> [!${pick(CALLOUTS)}] ${words(2)}\n> ${sentence()}\n> ${sentence()}`;
    if (roll < 0.5) {
      const lines = Array.from({ length: 3 + Math.floor(random() * 8) }, () => `  ${words(4)} = ${Math.floor(random() * 100)};`);
      return `\`\`\`${pick(LANGUAGES)}\n${lines.join("\n")}\n\`\`\``;
    }
    if (roll < 0.52) return `$$\n\\sum_{i=1}^{${index}} i^2 = \\frac{n(n+1)(2n+1)}{6}\n$$`;
    if (roll < 0.55) return `| ${words(1)} | ${words(1)} |\n|---|---|\n| ${words(2)} | ${words(2)} |\n| ${words(2)} | ${words(2)} |`;
    if (roll < 0.57) return `%% ${words(6)} %%`;
    if (roll < 0.59) return `${sentence()} [^${index}]\n\n[^${index}]: ${sentence()}`;
    if (roll < 0.6) return `![[${words(1)}.png|300]]`;
    return `${paragraph()}${random() < 0.05 ? ` ^b${index}` : ""}`;
  };
  const texts = [];
  for (let n = 0; n < notes; n++) {
    const blocks = [];
    if (random() < 0.4) blocks.push(`---\ntags: [${pick(WORDS)}, ${pick(WORDS)}]\ncreated: 2024-01-${String(1 + (n % 28)).padStart(2, "0")}\n---`);
    const count = 4 + Math.floor(random() * 30);
    for (let b = 0; b < count; b++) blocks.push(block(b));
    texts.push(blocks.join("\n\n") + "\n");
  }
  return texts;
}
