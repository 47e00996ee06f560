// Large and many files through the real window's bridge: byte-for-byte round
// trips of big files, the native read limits, and reads that meet a closing
// vault, a growing file or each other.
import { createHash } from "node:crypto";
import { appendFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { bundleForPage } from "../../web/e2e/support/pageBundle";
import { startApp, type DesktopApp, withRecentVaults } from "./support/app";
import { pageRunner, vaultIdFor } from "./support/page";

const MIB = 1024 * 1024;
const LARGE = 40 * MIB + 3;
const TEXT_LIMIT = 64 * MIB;
/** Tens of MiB through the window take a while on a busy machine. */
const HEAVY_TEST_MS = 240_000;

/** The page's generator of test bytes (the page's policy forbids eval, so it travels as text). */
const PATTERN = `
  const pattern = (size, seed) => {
    const bytes = new Uint8Array(size);
    let x = seed;
    for (let i = 0; i < size; i++) {
      x = (Math.imul(x, 1103515245) + 12345) >>> 0;
      bytes[i] = x >>> 24;
    }
    return bytes;
  };
  const digest = async (bytes) => Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", bytes)), (b) => b.toString(16).padStart(2, "0")).join("");
`;

function pattern(size: number, seed: number): Buffer {
  const bytes = Buffer.alloc(size);
  let x = seed;
  for (let i = 0; i < size; i++) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    bytes[i] = x >>> 24;
  }
  return bytes;
}

const sha256 = (bytes: Buffer | string) => createHash("sha256").update(bytes).digest("hex");

/** Text with what JSON escapes and letters outside ASCII, `lines` lines long. */
function noteText(lines: number): string {
  const line = 'A "quoted" word, a back\\slash, a\ttab, émigré 京都 тетрадь [[Link]] #tag\n';
  return line.repeat(lines);
}

describe("the bridge with large and many files", () => {
  let app: DesktopApp;
  let parent: string;
  let vault: string;

  const { inPage, refusal } = pageRunner(() => app, `const P = window.corvanePlatform; ${PATTERN}`);

  beforeAll(async () => {
    parent = mkdtempSync(join(tmpdir(), "corvane-bridge-"));
    vault = join(parent, "Bridge vault");
    mkdirSync(join(vault, "notes"), { recursive: true });
    const bundle = await bundleForPage("desktop/platformGlobal.ts");
    app = await startApp({
      prepare: withRecentVaults([{ id: vaultIdFor(vault), name: "Bridge vault", path: vault, lastOpenedMs: 1 }]),
    });
    await app.session.setScriptTimeout(120_000);
    await app.execute(`${bundle}\nreturn true;`);
    await inPage(
      `const root = await window.__CORVANE__.invoke("vault_open", { rootIdOrPath: args[0] });
       window.vaultFs = new P.ShellVaultFs(root);`,
      vault,
    );
  }, 120_000);

  afterAll(async () => {
    await app?.close();
    if (parent) rmSync(parent, { recursive: true, force: true });
  });

  it("writes and reads a 40 MB file byte for byte, as bytes and as text", async () => {
    const bytes = await inPage<{ written: number; readBack: number; sameInPage: boolean; hash: string }>(
      `const bytes = pattern(args[0], 11);
       const entry = await window.vaultFs.writeBytes("big/blob.bin", bytes);
       const back = await window.vaultFs.readBytes("big/blob.bin");
       return { written: entry.size, readBack: back.length, sameInPage: (await digest(back)) === (await digest(bytes)), hash: await digest(back) };`,
      LARGE,
    );
    const onDisk = readFileSync(join(vault, "big", "blob.bin"));
    expect(bytes).toMatchObject({ written: LARGE, readBack: LARGE, sameInPage: true });
    expect(sha256(onDisk)).toBe(sha256(pattern(LARGE, 11)));
    expect(bytes.hash).toBe(sha256(onDisk));

    const text = noteText(Math.ceil((40 * MIB) / 80));
    writeFileSync(join(vault, "big", "outside.md"), text);
    const texts = await inPage<{ readHash: string; length: number; entry: number }>(
      `const text = await window.vaultFs.readText("big/outside.md");
       const entry = await window.vaultFs.writeText("big/copy.md", text);
       return { readHash: await digest(new TextEncoder().encode(text)), length: text.length, entry: entry.size };`,
    );
    expect(texts.length).toBe(text.length);
    expect(texts.readHash).toBe(sha256(text));
    expect(texts.entry).toBe(Buffer.byteLength(text));
    expect(sha256(readFileSync(join(vault, "big", "copy.md")))).toBe(sha256(text));
  }, HEAVY_TEST_MS);

  it("writes a large text as its own bytes, refused and accepted as the same write in JSON", async () => {
    const big = 'é "quoted" back\\slash\ttab 京都\n'.repeat(4_000);
    const outcome = await inPage<Record<string, unknown>>(
      `const rootId = window.vaultFs.rootId;
       const big = args[0];
       const write = (args) => window.__CORVANE__.invoke("vault_write_text", { rootId, ...args }).then((value) => ({ value }), (error) => ({ error }));
       const written = await write({ path: "raw/big.md", content: big });
       const raw = async (body, path) => {
         const response = await fetch("ipc://localhost/vault_write_text", {
           method: "POST",
           body,
           headers: { "Content-Type": "text/plain; charset=utf-8", "X-Corvane-Args": encodeURIComponent(JSON.stringify({ rootId, path })) },
         });
         return { status: response.status, text: await response.text() };
       };
       return {
         written: written.value && written.value.size,
         missingPath: [(await write({ content: big })).error, (await write({ content: "small" })).error],
         exists: (await write({ path: "raw/big.md", content: big + "again", expect: { kind: "absent" } })).error,
         loneSurrogate: [(await write({ path: "raw/lone.md", content: big + "\ud800" })).error, (await write({ path: "raw/lone.md", content: "\ud800" })).error],
         badUtf8: await raw(new Uint8Array([0x61, 0xff, 0x62]), "raw/big.md"),
         nonAsciiPath: await raw("plain text", "raw/café %41.md"),
       };`,
      big,
    );
    expect(outcome.written).toBe(Buffer.byteLength(big));
    expect(readFileSync(join(vault, "raw", "big.md"), "utf8") === big).toBe(true);
    const [missingLarge, missingSmall] = outcome.missingPath as string[];
    expect(missingLarge).toMatch(/^invalid args `path` for command `vault_write_text`/);
    expect(missingLarge).toBe(missingSmall);
    expect(outcome.exists).toEqual({ code: "EXISTS", message: "A file already exists at this path", path: "raw/big.md" });
    // A lone surrogate cannot cross as UTF-8 unchanged: the text goes as JSON and is refused as before.
    for (const refused of outcome.loneSurrogate as string[]) {
      expect(refused).toMatch(/^invalid args for command `vault_write_text`: the request body is not valid JSON/);
    }
    expect(existsSync(join(vault, "raw", "lone.md"))).toBe(false);
    expect(outcome.badUtf8).toEqual({
      status: 400,
      text: "invalid args `content` for command `vault_write_text`: the request body is not valid UTF-8 text",
    });
    expect(readFileSync(join(vault, "raw", "big.md"), "utf8") === big).toBe(true);
    expect(readFileSync(join(vault, "raw", "café %41.md"), "utf8")).toBe("plain text");
    rmSync(join(vault, "raw"), { recursive: true });
  }, HEAVY_TEST_MS);

  it("sends large answers compressed to the bridge and the same text comes out", async () => {
    const text = noteText(30_000);
    writeFileSync(join(vault, "compressed.md"), text);
    writeFileSync(join(vault, "short.md"), "# Short\n");
    const seen = await inPage<{
      large: { encoding: string | null; bytes: number };
      uncompressed: { encoding: string | null; bytes: number };
      small: { encoding: string | null; bytes: number };
      viaBridge: string;
      bytesViaBridge: number;
    }>(
      `const root = await window.__CORVANE__.invoke("vault_open", { rootIdOrPath: args[0] });
       const ask = async (path, compressed) => {
         const headers = { "Content-Type": "application/json", Accept: "application/json, text/plain" };
         if (compressed) headers["X-Corvane-Accept-Encoding"] = "gzip";
         const body = JSON.stringify({ rootId: root.rootId, path });
         const response = await fetch("ipc://localhost/vault_read_text", { method: "POST", headers, body });
         return { encoding: response.headers.get("X-Corvane-Encoding"), bytes: (await response.arrayBuffer()).byteLength };
       };
       return {
         large: await ask("compressed.md", true),
         uncompressed: await ask("compressed.md", false),
         small: await ask("short.md", true),
         viaBridge: await window.vaultFs.readText("compressed.md"),
         bytesViaBridge: (await window.vaultFs.readBytes("compressed.md")).length,
       };`,
      vault,
    );
    const size = Buffer.byteLength(text);
    expect(seen.large.encoding).toBe("gzip");
    expect(seen.large.bytes).toBeLessThan(size / 4);
    expect(seen.uncompressed).toEqual({ encoding: null, bytes: size });
    expect(seen.small).toEqual({ encoding: null, bytes: 8 });
    expect(seen.viaBridge === text).toBe(true);
    expect(seen.bytesViaBridge).toBe(size);
    rmSync(join(vault, "compressed.md"));
    rmSync(join(vault, "short.md"));
  }, HEAVY_TEST_MS);

  it("brings a large answer in parts, handed to a listener in order, and only to a page that asks for them", async () => {
    const size = 20 * MIB + 5;
    writeFileSync(join(vault, "parted.bin"), pattern(size, 77));
    const seen = await inPage<{
      hash: string;
      heard: string;
      chunks: number;
      plain: string;
      asked: { parts: string | null; bytes: number };
      refusedId: { parts: string | null; bytes: number };
      after: number;
    }>(
      `const rootId = window.vaultFs.rootId;
       const heard = [];
       let at = 0;
       const answer = await window.__CORVANE__.invokeEncoded("vault_read_bytes", { rootId, path: "parted.bin" }, (chunk) => {
         heard.push(chunk.slice());
         at += chunk.length;
       });
       const plain = answer.encoding === "gzip"
         ? await new Response(new Blob([answer.body]).stream().pipeThrough(new DecompressionStream("gzip"))).arrayBuffer()
         : answer.body;
       const joined = new Uint8Array(at);
       let offset = 0;
       for (const chunk of heard) { joined.set(chunk, offset); offset += chunk.length; }
       // Asked by hand: the answer is empty and tells its parts' layout, and the
       // parts the shell then hands over under an id the bridge does not await are dropped.
       const ask = async (id) => {
         const headers = { "Content-Type": "application/json", "X-Corvane-Accept-Parts": id };
         const response = await fetch("ipc://localhost/vault_read_bytes", { method: "POST", headers, body: JSON.stringify({ rootId, path: "parted.bin" }) });
         return { parts: response.headers.get("X-Corvane-Parts"), bytes: (await response.arrayBuffer()).byteLength };
       };
       const asked = await ask("00112233445566778899aabbccddeeff");
       const refusedId = await ask("not an id of the bridge's making");
       return {
         hash: await digest(answer.body),
         heard: await digest(joined),
         chunks: heard.length,
         plain: await digest(plain),
         asked,
         refusedId,
         after: (await window.__CORVANE__.invoke("vault_read_bytes", { rootId, path: "parted.bin" })).byteLength,
       };`,
    );
    // Compressed or not as it crossed, the answer holds the file's bytes, and the listener heard all of them in order.
    expect(seen.plain).toBe(sha256(pattern(size, 77)));
    expect(seen.heard).toBe(seen.hash);
    expect(seen.chunks).toBeGreaterThan(1);
    expect(seen.asked).toEqual({ parts: `21 ${size} ${MIB}`, bytes: 0 });
    expect(seen.refusedId).toEqual({ parts: null, bytes: size });
    expect(seen.after).toBe(size);
    rmSync(join(vault, "parted.bin"));
  }, HEAVY_TEST_MS);

  it("reads a text at the native read limit and refuses one byte more with the limit's error", async () => {
    writeFileSync(join(vault, "limit.md"), Buffer.alloc(TEXT_LIMIT, "a"));
    writeFileSync(join(vault, "over.md"), Buffer.alloc(TEXT_LIMIT + 1, "a"));
    const atLimit = await inPage<number>(`return (await window.vaultFs.readText("limit.md")).length;`);
    expect(atLimit).toBe(TEXT_LIMIT);
    const started = Date.now();
    const over = await refusal(`await window.vaultFs.readText("over.md");`);
    expect(over).toMatchObject({ code: "UNSUPPORTED", message: "File is larger than the 64 MB read limit", path: "over.md" });
    expect(Date.now() - started).toBeLessThan(30_000);
    // As bytes the same file is within the byte read limit.
    expect(await inPage<number>(`return (await window.vaultFs.readBytes("over.md")).length;`)).toBe(TEXT_LIMIT + 1);
    rmSync(join(vault, "limit.md"));
    rmSync(join(vault, "over.md"));
  }, HEAVY_TEST_MS);

  it("reads hundreds of notes in batches, each as a single read would answer it", async () => {
    const paths: string[] = [];
    for (let i = 0; i < 600; i++) {
      const path = `notes/note ${i} ü.md`;
      writeFileSync(join(vault, path), `# Note ${i}\n"${i}"\n`);
      paths.push(path);
    }
    writeFileSync(join(vault, "notes", "latin1.md"), Buffer.from([0x63, 0x61, 0x66, 0xe9]));
    const asked = [...paths, "notes/missing.md", "notes/latin1.md", "../outside.md"];
    const results = await inPage<{ path: string; text?: string; error?: { code: string; message: string; path: string } }[]>(
      `const results = await window.vaultFs.readTexts(args[0]);
       return results.map((r) => ("text" in r ? { path: r.path, text: r.text } : { path: r.path, error: { code: r.error.code, message: r.error.message, path: r.error.path } }));`,
      asked,
    );
    expect(results.slice(0, 600)).toEqual(paths.map((path, i) => ({ path, text: `# Note ${i}\n"${i}"\n` })));
    expect(results.slice(600)).toEqual([
      { path: "notes/missing.md", error: { code: "NOT_FOUND", message: "No such file", path: "notes/missing.md" } },
      { path: "notes/latin1.md", error: { code: "UNSUPPORTED", message: "The file is not valid UTF-8 text", path: "notes/latin1.md" } },
      { path: "../outside.md", error: { code: "OUTSIDE_VAULT", message: "Path escapes the vault", path: "../outside.md" } },
    ]);
    // Left undecoded for a worker, a batch's answer is packed: the length of a JSON head, the head
    // (each text's byte count, or the error entry in its place), then the texts' bytes in order.
    const long = "Long line of a note.\n".repeat(3000);
    writeFileSync(join(vault, "notes", "long.md"), long);
    const encoded = await inPage<{ encoding: string; contentType: string; entries: unknown[] }>(
      `const answer = await window.vaultFs.readTextsEncoded(args[0]);
       const bytes = new Uint8Array(answer.encoding === "gzip"
         ? await new Response(new Blob([answer.body]).stream().pipeThrough(new DecompressionStream("gzip"))).arrayBuffer()
         : answer.body);
       const headLength = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (bytes[3] << 24);
       const decoder = new TextDecoder();
       const head = JSON.parse(decoder.decode(bytes.subarray(4, 4 + headLength)));
       let at = 4 + headLength;
       const entries = head.map((entry) => {
         if (typeof entry !== "number") return entry;
         const text = decoder.decode(bytes.subarray(at, at + entry));
         at += entry;
         return { text };
       });
       if (at !== bytes.length) throw new Error("the packed texts do not add up to the answer");
       return { encoding: answer.encoding, contentType: answer.contentType, entries };`,
      [...paths.slice(0, 400), "notes/long.md", "notes/missing.md", "notes/latin1.md"],
    );
    expect(encoded.encoding).toBe("gzip");
    expect(encoded.contentType).toMatch(/^application\/octet-stream/);
    expect(encoded.entries).toEqual([
      ...paths.slice(0, 400).map((_, i) => ({ text: `# Note ${i}\n"${i}"\n` })),
      { text: long },
      { error: { code: "NOT_FOUND", message: "No such file", path: "notes/missing.md" } },
      { error: { code: "UNSUPPORTED", message: "The file is not valid UTF-8 text", path: "notes/latin1.md" } },
    ]);
  });

  it("answers many large reads at once without holding back a small one", async () => {
    for (let i = 0; i < 6; i++) writeFileSync(join(vault, `large-${i}.bin`), pattern(12 * MIB, i + 1));
    writeFileSync(join(vault, "small.md"), "small");
    const outcome = await inPage<{ sizes: number[]; hashes: string[]; small: string; smallBeforeLarge: boolean }>(`
      let largeDone = 0;
      let smallBeforeLarge = false;
      const large = Array.from({ length: 6 }, (_, i) => window.vaultFs.readBytes("large-" + i + ".bin").then((bytes) => { largeDone += 1; return bytes; }));
      const small = window.vaultFs.readText("small.md").then((text) => { smallBeforeLarge = largeDone < 6; return text; });
      const all = await Promise.all(large);
      return { sizes: all.map((b) => b.length), hashes: await Promise.all(all.map(digest)), small: await small, smallBeforeLarge };
    `);
    expect(outcome.sizes).toEqual(Array(6).fill(12 * MIB));
    expect(outcome.hashes).toEqual(Array.from({ length: 6 }, (_, i) => sha256(pattern(12 * MIB, i + 1))));
    expect(outcome.small).toBe("small");
    expect(outcome.smallBeforeLarge).toBe(true);
  });

  it("answers or refuses each read of a file that grows meanwhile", async () => {
    const file = join(vault, "growing.md");
    writeFileSync(file, "start\n");
    const chunk = "more text\n".repeat(10_000);
    let growing = true;
    // It grows past the text read limit, and stops soon after.
    const grower = (async () => {
      for (let size = 0; growing && size < 80 * MIB; size += chunk.length) {
        appendFileSync(file, chunk);
        await new Promise((done) => setTimeout(done, 5));
      }
    })();
    const outcome = await inPage<{ lengths: number[]; errors: string[] }>(`
      const lengths = [];
      const errors = [];
      for (let i = 0; i < 12; i++) {
        try {
          const text = await window.vaultFs.readText("growing.md");
          if (!text.startsWith("start\\n")) throw new Error("a read answered text that is not the file's");
          lengths.push(text.length);
        } catch (error) {
          errors.push(error.code + ": " + error.message);
        }
      }
      return { lengths, errors };
    `);
    growing = false;
    await grower;
    // Every read ended; a refusal can only be the limit's, when the file passed it before or during the read.
    expect(outcome.lengths.length + outcome.errors.length).toBe(12);
    for (const error of outcome.errors) {
      expect(["UNSUPPORTED: File is larger than the 64 MB read limit", "UNSUPPORTED: File grew beyond the read limit"]).toContain(error);
    }
    expect(outcome.lengths.length).toBeGreaterThan(0);
    rmSync(file);
  });

  it("comes back from a reload of the page while large reads are in flight", async () => {
    for (let i = 0; i < 4; i++) writeFileSync(join(vault, `reload-${i}.bin`), pattern(8 * MIB, 40 + i));
    await app.execute(`
      window.__beforeReload = true;
      for (let i = 0; i < 4; i++) window.vaultFs.readBytes("reload-" + i + ".bin").catch(() => {});
      location.reload();
    `);
    await app.waitFor("return window.__beforeReload !== true && document.readyState === 'complete' && typeof window.__CORVANE__ === 'object';", 60_000);
    // The native side answered into a page that was gone; the new page's commands are answered as before.
    const size = await inPage<number>(
      `const bytes = await window.__CORVANE__.invoke("vault_read_bytes", { rootId: args[0], path: "reload-3.bin" });
       return bytes.byteLength;`,
      vaultIdFor(vault),
    );
    expect(size).toBe(8 * MIB);
    await app.execute(`${await bundleForPage("desktop/platformGlobal.ts")}\nreturn true;`);
    await inPage(`window.vaultFs = new P.ShellVaultFs({ rootId: args[0], name: "Bridge vault", displayPath: args[1] });`, vaultIdFor(vault), vault);
  });

  it("answers reads that meet the vault's closing, then refuses reads of the closed vault", async () => {
    for (let i = 0; i < 4; i++) writeFileSync(join(vault, `closing-${i}.bin`), pattern(8 * MIB, 20 + i));
    const outcome = await inPage<{ settled: { ok: boolean; size?: number; code?: string; message?: string }[]; after: { code: string; message: string } }>(`
      const reads = Array.from({ length: 4 }, (_, i) => window.vaultFs.readBytes("closing-" + i + ".bin"));
      const closing = window.__CORVANE__.invoke("vault_close", { rootId: window.vaultFs.rootId });
      const settled = (await Promise.allSettled(reads)).map((r) =>
        r.status === "fulfilled" ? { ok: true, size: r.value.length } : { ok: false, code: r.reason.code, message: r.reason.message });
      await closing;
      let after = null;
      try {
        await window.vaultFs.readText("small.md");
      } catch (error) {
        after = { code: error.code, message: error.message };
      }
      return { settled, after };
    `);
    for (const read of outcome.settled) {
      if (read.ok) expect(read.size).toBe(8 * MIB);
      else expect(read).toMatchObject({ code: "PERMISSION", message: "This vault is not open" });
    }
    expect(outcome.after).toEqual({ code: "PERMISSION", message: "This vault is not open" });
  });
});
