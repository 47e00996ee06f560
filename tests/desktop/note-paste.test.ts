// Paste and drop in a note tab through the real window and the X clipboard: a
// PNG becomes a stored attachment and its embed, copied web content becomes
// Markdown (and plain text with Ctrl+Shift+V), hostile HTML stays inert, a
// URL over a selected word links it, and a dropped file is stored and linked.
import { spawn, type ChildProcess } from "node:child_process";
import { deflateSync } from "node:zlib";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import type { DesktopApp } from "./support/app";
import { closeNoteApp, EDITOR_VIEW, editorText, makeNoteVault, openNote, selectInEditor, waitForValue, type NoteVault } from "./support/noteVault";
import type { PageUi } from "./support/ui";

let vault: NoteVault;
let app: DesktopApp | null = null;
let ui: PageUi;
let clipboardOwner: ChildProcess | null = null;

afterAll(async () => {
  clipboardOwner?.kill();
  await closeNoteApp(app);
  vault?.remove();
});

/** Serves `data` as the X clipboard's `type` until replaced or killed (xclip stays in the foreground with -quiet). */
async function setClipboard(type: string, data: Buffer | string): Promise<void> {
  clipboardOwner?.kill();
  const owner = spawn("xclip", ["-quiet", "-selection", "clipboard", "-t", type, "-i"], { stdio: ["pipe", "ignore", "ignore"] });
  owner.stdin.end(data);
  clipboardOwner = owner;
  await new Promise((done) => setTimeout(done, 300));
}

/** A 1×1 PNG. */
function tinyPng(): Buffer {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes: Buffer) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type: string, body: Buffer) => {
    const head = Buffer.alloc(4);
    head.writeUInt32BE(body.length);
    const typed = Buffer.concat([Buffer.from(type, "latin1"), body]);
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(typed));
    return Buffer.concat([head, typed, tail]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(1, 0);
  header.writeUInt32BE(1, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(Buffer.from([0, 255, 0, 0]))),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

async function cursorAtEnd(): Promise<void> {
  await selectInEditor(app!, (await editorText(app!)).length);
}

const lastLines = async (count: number) => (await editorText(app!)).split("\n").slice(-count);

describe("paste and drop", () => {
  beforeAll(async () => {
    vault = makeNoteVault({ "Paste.md": "Start word here\n" });
    ({ app, ui } = await openNote(vault, "Paste.md"));
  });

  // WebKitGTK hands no clipboard image to the page's paste event (its data has no types and no files), so
  // the screenshot arrives as the paste event a browser that does hand it over would send.
  it("stores a pasted screenshot as a pasted image where the vault keeps attachments and embeds it at the cursor", async () => {
    await cursorAtEnd();
    await app!.execute(
      `
      const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
      const data = new DataTransfer();
      data.items.add(new File([bytes], "image.png", { type: "image/png" }));
      const event = new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true });
      ${EDITOR_VIEW}.contentDOM.dispatchEvent(event);
    `,
      tinyPng().toString("base64"),
    );
    await ui.waitUntil(async () => (await editorText(app!)).includes("![[Pasted image "), { timeoutMs: 10_000 });
    const line = (await lastLines(1))[0];
    expect(line).toMatch(/^Start word here\n?!\[\[Pasted image \d{14}\.png\]\]$|^!\[\[Pasted image \d{14}\.png\]\]$/);
    const name = /Pasted image \d{14}\.png/.exec(line)![0];
    expect(readdirSync(join(vault.root, "Attachments"))).toEqual([name]);
    expect(readFileSync(join(vault.root, "Attachments", name)).subarray(1, 4).toString("latin1")).toBe("PNG");
  });

  it("turns copied web content into Markdown, or plain text with Ctrl+Shift+V", async () => {
    // Web content copied in the page itself, so the clipboard carries both HTML and plain text.
    await app!.execute(`
      const source = document.createElement("div");
      source.id = "copy-source";
      source.innerHTML = '<ul><li><a href="https://a.example/one">One</a></li><li><a href="https://b.example/two">Two</a></li></ul>';
      document.body.appendChild(source);
      const range = document.createRange();
      range.selectNodeContents(source);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    `);
    await ui.press("Ctrl+C");
    await app!.execute(`document.getElementById("copy-source").remove();`);
    await cursorAtEnd();
    await ui.press("Enter");
    await ui.press("Ctrl+V");
    await waitForValue(() => lastLines(2), ["- [One](https://a.example/one)", "- [Two](https://b.example/two)"]);
    await ui.press("Enter");
    await ui.press("Ctrl+Shift+V");
    await ui.waitUntil(async () => (await lastLines(1))[0] === "Two" || (await editorText(app!)).endsWith("One\nTwo"));
    expect(await editorText(app!)).not.toMatch(/\[Two\]\(https:\/\/b\.example\/two\)\s*$/);
  });

  it("keeps hostile clipboard HTML inert", async () => {
    await setClipboard("text/html", '<ul><li><a href="javascript:window.__p=2">bad</a></li></ul><img src=x onerror="window.__p=1"><script>window.__p=3</script>');
    await cursorAtEnd();
    await ui.press("Enter");
    await ui.press("Ctrl+V");
    await waitForValue(() => lastLines(1), ["- bad"]);
    await new Promise((done) => setTimeout(done, 300));
    expect(await app!.execute("return window.__p === undefined;")).toBe(true);
  });

  it("links a selected word to a pasted URL", async () => {
    await setClipboard("UTF8_STRING", "https://example.com/page");
    const text = await editorText(app!);
    await selectInEditor(app!, text.indexOf("word"), text.indexOf("word") + 4);
    await ui.press("Ctrl+V");
    await waitForValue(() => editorText(app!).then((value) => value.split("\n")[0]), "Start [word](https://example.com/page) here");
  });

  it("stores a file dropped on a line and links it there", async () => {
    await app!.execute(`
      const view = ${EDITOR_VIEW};
      const line = view.state.doc.line(1);
      const at = view.coordsAtPos(line.to);
      const data = new DataTransfer();
      data.items.add(new File(["dropped bytes"], "notes.txt", { type: "text/plain" }));
      view.contentDOM.dispatchEvent(new DragEvent("drop", { dataTransfer: data, clientX: at.right - 1, clientY: (at.top + at.bottom) / 2, bubbles: true, cancelable: true }));
    `);
    await waitForValue(() => editorText(app!).then((value) => value.split("\n")[0]), "Start [word](https://example.com/page) here[[notes.txt]]");
    expect(readFileSync(join(vault.root, "Attachments", "notes.txt"), "utf8")).toBe("dropped bytes");
  });
});
