// The native bridge in the real window: large reads and writes of a vault's
// files through the page's bridge, against what the page alone needs to hold
// the same answer (the bytes already in the page, decoded once and, for text,
// parsed from JSON once). Both sides run in the same page, in interleaved rounds.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp, withRecentVaults, type DesktopApp } from "../../tests/desktop/support/app";
import { vaultIdFor } from "../../tests/desktop/support/page";
import { seededRandom } from "../engine/vault";

const MB = 1024 * 1024;
const LARGE_BYTES = 26 * MB;
const SMALL_BYTES = 1 * MB;
const TARGET = 3;
const ROUNDS_DEFAULT = 5;
const ROUND_WAIT_MS = 120_000;

function option(name: string, fallback: number): number {
  const index = process.argv.indexOf(`--${name}`);
  const value = index >= 0 ? Number(process.argv[index + 1]) : NaN;
  return Number.isInteger(value) && value > 0 ? value : fallback;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
}

/**
 * Markdown of about `bytes` UTF-8 bytes, with what JSON must escape (quotes,
 * backslashes, tabs, line feeds) and letters outside ASCII, as real notes have.
 */
export function markdownOf(bytes: number, seed: number): string {
  const random = seededRandom(seed);
  const words = ["garden", "the", "plan", "émigré", "naïve", "京都", "тетрадь", "and", "of", "\"quoted\"", "C:\\path", "x\ty"];
  const lines: string[] = [];
  let size = 0;
  let line = 0;
  while (size < bytes) {
    let text: string;
    if (line % 40 === 0) text = `## Section ${line / 40}`;
    else if (line % 7 === 0) text = `- [ ] task ${line} [[Note ${Math.floor(random() * 1000)}]] #tag/${line % 13}`;
    else {
      const count = 8 + Math.floor(random() * 12);
      const parts: string[] = [];
      for (let i = 0; i < count; i++) parts.push(words[Math.floor(random() * words.length)]!);
      text = parts.join(" ");
    }
    lines.push(text);
    size += Buffer.byteLength(text) + 1;
    line++;
  }
  return lines.join("\n") + "\n";
}

/**
 * Answers of these sizes (random bytes, read whole with vault_read_bytes) are
 * timed from the call to the bytes in the page: what any large answer takes to cross.
 */
const CROSSING_MB = [1, 10, 80];

/** `bytes` bytes that do not compress, the same for the same seed. */
function noise(bytes: number, seed: number): Uint8Array {
  const random = seededRandom(seed);
  const out = new Uint8Array(bytes);
  const words = new Uint32Array(out.buffer, 0, bytes >> 2);
  for (let i = 0; i < words.length; i++) words[i] = Math.floor(random() * 0x100000000);
  return out;
}

/** Puts the page's side in place: the vault open, and the floors' inputs (the files' bytes and their JSON) in the page. */
const PREPARE = `
  const [folder, names, sizes, done] = arguments;
  (async () => {
    const bridge = window.__CORVANE__;
    const root = await bridge.invoke("vault_open", { rootIdOrPath: folder });
    const inputs = {};
    for (const name of names) {
      const bytes = new Uint8Array(await bridge.invoke("vault_read_bytes", { rootId: root.rootId, path: name }));
      const text = new TextDecoder().decode(bytes);
      inputs[name] = { bytes, json: new TextEncoder().encode(JSON.stringify(text)), text };
    }
    window.__benchBridge = { rootId: root.rootId, inputs, sizes };
    return root.rootId;
  })().then(done, (error) => done({ failed: String(error && error.message || error) }));
`;

/** One timed step in the page, run `times` times in a row; answers the milliseconds of one, or a failure's text. */
const STEP = `
  const [step, name, times, done] = arguments;
  const state = window.__benchBridge;
  const bridge = window.__CORVANE__;
  const input = state.inputs[name];
  const steps = {
    readText: () => bridge.invoke("vault_read_text", { rootId: state.rootId, path: name }),
    readBytes: () => bridge.invoke("vault_read_bytes", { rootId: state.rootId, path: name }),
    writeText: () => bridge.invoke("vault_write_text", { rootId: state.rootId, path: "written-" + name, content: input.text }),
    floorText: async () => JSON.parse(new TextDecoder().decode(input.json)),
    floorBytes: async () => new TextDecoder().decode(input.bytes),
    crossBytes: () => bridge.invoke("vault_read_bytes", { rootId: state.rootId, path: name }),
  };
  (async () => {
    const start = performance.now();
    let value;
    for (let i = 0; i < times; i++) value = await steps[step]();
    const took = (performance.now() - start) / times;
    // Checked after the clock stops: a step that answered the wrong thing is no figure.
    if (step === "readText" || step === "floorText" || step === "floorBytes") {
      if (value !== input.text) throw new Error(step + " of " + name + " answered other text");
    } else if (step === "crossBytes") {
      if (!(value instanceof ArrayBuffer) || value.byteLength !== state.sizes[name]) throw new Error("crossBytes answered other bytes");
    } else if (step === "readBytes") {
      if (!(value instanceof ArrayBuffer) || value.byteLength !== input.bytes.length) throw new Error("readBytes answered other bytes");
    } else if (value === null || typeof value.size !== "number" || value.size !== input.bytes.length) {
      throw new Error("writeText answered " + JSON.stringify(value));
    }
    return took;
  })().then(done, (error) => done({ failed: String(error && error.message || error) }));
`;

/** Steps over the small file run this many times in a row: one alone is too short for the page's clock and its warm-up. */
const SMALL_REPEATS = 10;

async function step(app: DesktopApp, which: string, name: string): Promise<number> {
  const times = name === "small.md" ? SMALL_REPEATS : 1;
  const outcome = await app.executeAsync<number | { failed: string }>(STEP, which, name, times);
  if (typeof outcome !== "number") throw new Error(`${which} ${name}: ${outcome.failed}`);
  return outcome;
}

const scratch = mkdtempSync(join(tmpdir(), "corvane-bench-bridge-"));
const vault = join(scratch, "Bridge vault");
let app: DesktopApp | null = null;
try {
  mkdirSync(vault);
  writeFileSync(join(vault, "large.md"), markdownOf(LARGE_BYTES, 26));
  writeFileSync(join(vault, "small.md"), markdownOf(SMALL_BYTES, 1));
  const crossingSizes: Record<string, number> = {};
  for (const megabytes of CROSSING_MB) {
    const name = `crossing-${megabytes}mb.bin`;
    writeFileSync(join(vault, name), noise(megabytes * MB, megabytes));
    crossingSizes[name] = megabytes * MB;
  }
  app = await startApp({
    prepare: withRecentVaults([{ id: vaultIdFor(vault), name: "Bridge vault", path: vault, lastOpenedMs: 1 }]),
  });
  await app.session.setScriptTimeout(ROUND_WAIT_MS);
  const prepared = await app.executeAsync<string | { failed: string }>(PREPARE, vault, ["large.md", "small.md"], crossingSizes);
  if (typeof prepared !== "string") throw new Error(`could not prepare the page: ${prepared.failed}`);

  const samples: Record<string, number[]> = {};
  const add = (key: string, ms: number) => (samples[key] ??= []).push(ms);
  const rounds = option("rounds", ROUNDS_DEFAULT);
  for (let round = 0; round < rounds; round++) {
    add("readText", await step(app, "readText", "large.md"));
    add("floorText", await step(app, "floorText", "large.md"));
    add("readBytes", await step(app, "readBytes", "large.md"));
    add("floorBytes", await step(app, "floorBytes", "large.md"));
    add("writeText", await step(app, "writeText", "large.md"));
    add("readSmall", await step(app, "readText", "small.md"));
    add("floorSmall", await step(app, "floorText", "small.md"));
    for (const megabytes of CROSSING_MB) add(`cross${megabytes}`, await step(app, "crossBytes", `crossing-${megabytes}mb.bin`));
  }
  const m = (key: string) => median(samples[key]!);
  for (const key of Object.keys(samples)) console.log(`${key}: median ${m(key).toFixed(1)} ms over ${samples[key]!.length}`);
  const line = (name: string, ratio: number) => console.log(`${name}: ${ratio.toFixed(2)}x (target <= ${TARGET.toFixed(2)}x)`);
  line("bridge-read-text-26mb", m("readText") / m("floorText"));
  line("bridge-read-bytes-26mb", m("readBytes") / m("floorBytes"));
  line("bridge-write-text-26mb", m("writeText") / m("floorText"));
  line("bridge-read-1mb", m("readSmall") / m("floorSmall"));
  for (const megabytes of CROSSING_MB) console.log(`bridge-crossing-${megabytes}mb: ${m(`cross${megabytes}`).toFixed(1)} ms`);
} finally {
  await app?.close();
  rmSync(scratch, { recursive: true, force: true });
}
