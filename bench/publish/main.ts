// Times publishing a seeded 1,000-note vault (links, note embeds, tags,
// headings, images) against rendering the same 1,000 texts with the Markdown
// renderer alone, in the same run. With --profile <folder> it then profiles
// three more publishes (CPU and allocations), writes publish.cpuprofile and
// publish.heapprofile there and prints the top costs of each.
// Benchmarks live outside the web workspaces, so they reach each package through its barrel.
import { MemoryVaultFs } from "../../web/shared-types/src/index";
import { renderMarkdown } from "../../web/markdown/src/index";
import { createVaultEngine } from "../../web/vault-engine/src/index";
import { publishSite } from "../../web/core/src/index";
import { seededRandom } from "../engine/vault";
import { profilePublishing } from "./profile";

const NOTES = 1_000;
const IMAGES = 100;
const ROUNDS = 15;
const TARGET = 2.5;
const WORDS = ["plan", "budget", "garden", "meeting", "travel", "reading", "design", "music", "notes", "ideas", "review", "draft"];

function noteText(random: () => number, index: number): string {
  const pick = <T>(items: readonly T[]) => items[Math.floor(random() * items.length)];
  const sentence = () => Array.from({ length: 12 }, () => pick(WORDS)).join(" ") + ".";
  const other = () => `Note ${Math.floor(random() * NOTES)}`;
  const lines = [`---\ntags: [${pick(WORDS)}, ${pick(WORDS)}]\n---`, `# Note ${index}`, sentence(), `See [[${other()}]] and [[${other()}#Details]].`, ""];
  for (let section = 0; section < 3; section++) {
    lines.push(`## ${section === 1 ? "Details" : `Part ${section}`}`, sentence(), `- ${sentence()}`, `- [[${other()}|${pick(WORDS)}]] #${pick(WORDS)}`, "");
  }
  if (index % 5 === 0) lines.push(`![[${other()}#Details]]`);
  if (index % 3 === 0) lines.push(`![[img ${Math.floor(random() * IMAGES)}.png]]`);
  lines.push("```js", "const total = items.reduce((sum, item) => sum + item.cost, 0);", "```");
  return lines.join("\n") + "\n";
}

/** The fastest round: on a shared machine the other rounds measure the neighbours as much as the code. */
function fastest(values: number[]): number {
  return Math.min(...values);
}

async function main(): Promise<void> {
  const random = seededRandom(1140);
  const files: Record<string, string | Uint8Array> = {};
  const texts: string[] = [];
  for (let index = 0; index < NOTES; index++) {
    const text = noteText(random, index);
    texts.push(text);
    files[`Folder ${index % 10}/Note ${index}.md`] = text;
  }
  for (let index = 0; index < IMAGES; index++) files[`img ${index}.png`] = new Uint8Array([137, 80, 78, 71, index]);
  const engine = createVaultEngine({ fs: new MemoryVaultFs(files), name: "Bench" });
  await engine.open();
  await engine.whenSearchReady();
  await engine.persistCache();

  const program: number[] = [];
  const reference: number[] = [];
  let pages = 0;
  for (let round = 0; round < ROUNDS; round++) {
    let start = performance.now();
    let sink = 0;
    for (const text of texts) sink += renderMarkdown(text).length;
    reference.push(performance.now() - start);
    if (sink === 0) throw new Error("nothing rendered");
    start = performance.now();
    const site = await publishSite(engine, { title: "Bench", includeAttachments: true });
    program.push(performance.now() - start);
    pages = site.pages.length;
  }
  const profileAt = process.argv.indexOf("--profile");
  if (profileAt > 0) await profilePublishing(process.argv[profileAt + 1] ?? ".", () => publishSite(engine, { title: "Bench", includeAttachments: true }));
  await engine.close();
  // Each round's publish is set against the render just before it, so a
  // neighbour's burst of work weighs on both sides of a ratio; the median of
  // the rounds' ratios then stands, where the fastest of each side alone
  // may come from different moments of the machine's load.
  const ratios = program.map((time, round) => time / reference[round]).sort((a, b) => a - b);
  const median = ratios[Math.floor(ratios.length / 2)];
  console.log(`pages: ${pages}; publish ${fastest(program).toFixed(1)} ms, render ${fastest(reference).toFixed(1)} ms (fastest of ${ROUNDS} rounds); fastest-over-fastest ${(fastest(program) / fastest(reference)).toFixed(2)}x`);
  console.log(`publish-1000-notes: ${median.toFixed(2)}x (target <= ${TARGET.toFixed(2)}x, median of ${ROUNDS} paired rounds)`);
}

await main();
