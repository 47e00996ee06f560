// The canvas view in the real window, on a fixture board of every card kind:
// opening at a stored view or fitted, writing a card and its file on disk, real
// mouse drags, explorer drags, dropped and picked files, keys, the banners of
// outside changes, closing without loss, what each card shows, and renames.
import { deflateSync } from "node:zlib";
import { readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startApp, waitForExit, withRecentVaults, type DesktopApp } from "./support/app";
import { makeNoteVault, noticeShown, SESSION, waitForValue, type NoteVault } from "./support/noteVault";
import { vaultIdFor } from "./support/page";
import { pageUi, type PageUi } from "./support/ui";
import { screenInput, xdotool, type ScreenInput } from "./support/xdotool";

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));
const tabs = (value: unknown) => JSON.stringify(value, null, "\t");

/** A PNG of `width` × 1 pixels. */
function png(width = 1): Buffer {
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
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(1, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(width * 3, 200)]);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header), chunk("IDAT", deflateSync(row)), chunk("IEND", Buffer.alloc(0))]);
}

const LONG_TEXT = "a".repeat(13_000);
const NOTE = "# Kyoto\n\nIntro line.\n\n## Temples\n\nKinkaku-ji in gold.\n\n### Gardens\n\nMoss.\n\n## Food\n\nSoba.\n";

/** Every card kind: long text, a task, a note section, an image, link cards, a missing file and a group. */
const BOARD = {
  nodes: [
    { id: "group1", type: "group", label: "Ideas <b>bold</b>", x: -40, y: -60, width: 700, height: 380 },
    { id: "long1", type: "text", text: LONG_TEXT, x: 0, y: 0, width: 200, height: 120 },
    { id: "task1", type: "text", text: "- [ ] a\n- [ ] b <script>window.__ran = 1</script> <img src=x onerror=\"window.__ran = 2\"> [x](javascript:alert(1))", x: 240, y: 0, width: 220, height: 120 },
    { id: "note1", type: "file", file: "Kyoto.md", subpath: "#TEMPLES", x: 0, y: 160, width: 300, height: 140 },
    { id: "image1", type: "file", file: "pic.png", x: 340, y: 160, width: 200, height: 120 },
    { id: "mail1", type: "link", url: "mailto:a@b.c", x: 0, y: 400, width: 200, height: 120 },
    { id: "www1", type: "link", url: "www.example.com", x: 240, y: 400, width: 200, height: 120 },
    { id: "ftp1", type: "link", url: "ftp:x", x: 480, y: 400, width: 200, height: 120 },
    { id: "js1", type: "link", url: "javascript:alert(1)", x: 720, y: 400, width: 200, height: 120 },
    { id: "gone1", type: "file", file: "Later.md", x: 720, y: 0, width: 200, height: 120 },
    { id: "escape1", type: "file", file: "../x", x: 720, y: 160, width: 200, height: 100 },
    { id: "reserved1", type: "file", file: ".corvane/config.json", x: 960, y: 160, width: 200, height: 100 },
  ],
  edges: [{ id: "edge1", fromNode: "long1", fromSide: "right", toNode: "task1", toSide: "left", label: "<i>next</i>" }],
};

const card = (id: string) => `.cv-node[data-node-id="${id}"]`;

/** A real mouse drag between two points of the page, in steps as a hand would move. */
async function dragBetween(screen: ScreenInput, from: { x: number; y: number }, to: { x: number; y: number }): Promise<void> {
  const start = screen.toScreen(from.x, from.y);
  const end = screen.toScreen(to.x, to.y);
  await xdotool("mousemove", String(start.x), String(start.y));
  await sleep(30);
  await xdotool("mousedown", "1");
  for (let step = 1; step <= 10; step += 1) {
    await xdotool("mousemove", String(Math.round(start.x + ((end.x - start.x) * step) / 10)), String(Math.round(start.y + ((end.y - start.y) * step) / 10)));
    await sleep(30);
  }
  await xdotool("mouseup", "1");
  await sleep(30);
}

let vault: NoteVault | null = null;
let app: DesktopApp | null = null;
let ui: PageUi;

afterEach(async () => {
  if (app !== null) await app.close().catch(() => undefined);
  app = null;
  vault?.remove();
  vault = null;
});

/** Starts the program on a fresh vault with these files and opens `file` in a canvas tab with `state`. */
async function openCanvas(files: Record<string, string | Uint8Array>, file: string, state: Record<string, unknown> = {}): Promise<void> {
  vault = makeNoteVault(files);
  const id = vaultIdFor(vault.root);
  app = await startApp({
    configHome: vault.configHome,
    prepare: (dataFolder) => {
      withRecentVaults([{ id, name: "Notes", path: vault!.root, lastOpenedMs: Date.UTC(2026, 11, 1) }])(dataFolder);
      writeFileSync(join(dataFolder, "config.json"), JSON.stringify({ onboarding: { lastVaultId: id } }));
    },
  });
  ui = pageUi(app);
  await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  await app.execute(`${SESSION}.workspace.openView({ type: "canvas", state: arguments[0] });`, { file, ...state });
  await ui.find(".cv-root, .cr-empty", { timeoutMs: 15_000 });
}

const disk = (path: string) => JSON.parse(vault!.read(path) ?? "null") as { nodes: Record<string, unknown>[]; edges: Record<string, unknown>[] } | null;
const nodeOnDisk = (path: string, id: string) => disk(path)?.nodes.find((node) => node.id === id);
const zoomText = () => ui.text(".cv-zoom-level");
/** What the canvas shows, for failure messages. */
const canvasFacts = () => app!.execute<string>(`
  const focused = document.activeElement;
  return JSON.stringify({
    focused: focused ? focused.tagName + "." + focused.className + " " + (focused.getAttribute("aria-label") ?? "") : null,
    selected: [...document.querySelectorAll(".cv-node[data-selected=true]")].map((e) => e.dataset.nodeId),
    cards: [...document.querySelectorAll(".cv-node")].map((e) => e.dataset.nodeId + ":" + e.textContent.slice(0, 30)),
    zoom: document.querySelector(".cv-zoom-level")?.textContent,
  });
`);
const cardCount = () => app!.execute<number>("return document.querySelectorAll('.cv-node').length;");

describe("opening, writing and undoing", () => {
  it("opens at a stored view of 400% without fitting, and fits a canvas without one at no more than 100%", async () => {
    const small = tabs({ nodes: [{ id: "a", type: "text", text: "A", x: 0, y: 0, width: 100, height: 60 }], edges: [] });
    await openCanvas({ "Small.canvas": small, "Other.canvas": small }, "Small.canvas", { view: { x: 10, y: 20, zoom: 9 } });
    await ui.waitUntil(async () => (await zoomText()) === "400%");
    expect(await app!.execute("return document.querySelector('.cv-world').style.transform;")).toBe("translate(10px, 20px) scale(4)");
    await app!.execute(`${SESSION}.workspace.openFile("Other.canvas");`);
    await ui.byRole("application", "Canvas Other.canvas");
    await ui.waitUntil(async () => (await zoomText()) === "100%");
  });

  it("writes a double-clicked card as tab-indented JSON 600 ms after Escape, and undoes and redoes it with the keys", async () => {
    await openCanvas({ "Empty.canvas": tabs({ nodes: [], edges: [] }) }, "Empty.canvas");
    await ui.find(".cv-hint");
    await ui.doubleClick(".cv-surface");
    await ui.find(".cv-editor");
    await ui.type("Hi **there**");
    await ui.press("Escape");
    await ui.waitUntil("return document.querySelector('.cv-md strong')?.textContent === 'there';");
    // Saved shortly after the last key, not at once.
    expect(disk("Empty.canvas")?.nodes.some((node) => node.text === "Hi **there**")).toBe(false);
    await ui.waitUntil(() => Promise.resolve(disk("Empty.canvas")?.nodes.some((node) => node.text === "Hi **there**") === true), { timeoutMs: 5000 });
    const text = vault!.read("Empty.canvas")!;
    expect(text).toMatch(/^\{\n\t"nodes": \[\n\t\t\{\n\t\t\t"id": "[0-9a-f]{16}",\n\t\t\t"type": "text",\n\t\t\t"x": -?\d+,\n/);
    expect(text).toContain('\n\t\t\t"text": "Hi **there**"\n\t\t}\n\t],\n\t"edges": []\n}');
    await ui.press("Ctrl+Z");
    await ui.waitUntil("return document.querySelector('.cv-md--empty') !== null;").catch(async (error) => {
      throw new Error(`${String(error)}: ${await canvasFacts()}`);
    });
    await ui.press("Ctrl+Shift+Z");
    await ui.waitUntil("return document.querySelector('.cv-md strong')?.textContent === 'there';");
  });
});

describe("pointer and keys", () => {
  const board = () => tabs({
    nodes: [
      { id: "a", type: "text", text: "A", x: 0, y: 0, width: 200, height: 100 },
      { id: "b", type: "text", text: "B", x: 400, y: 0, width: 200, height: 100 },
      { id: "c", type: "text", text: "C", x: 0, y: 250, width: 200, height: 100 },
    ],
    edges: [],
  });

  it("moves a card by a real drag in one undo step, toggles with Shift-click, and connects by a connector drag", async () => {
    await openCanvas({ "Board.canvas": board(), "Plan.md": "# Plan\n", "Sub/Deep.md": "deep" }, "Board.canvas", { view: { x: 100, y: 150, zoom: 1 } });
    const screen = await screenInput(app!);
    await ui.find(card("a"));
    const before = await ui.rect(card("a"));
    await screen.drag(card("a"), { x: before.x + before.width / 2 + 80, y: before.y + before.height / 2 + 40 });
    await waitForValue(() => [nodeOnDisk("Board.canvas", "a")?.x, nodeOnDisk("Board.canvas", "a")?.y], [80, 40]);
    await ui.press("Ctrl+Z");
    await waitForValue(() => [nodeOnDisk("Board.canvas", "a")?.x, nodeOnDisk("Board.canvas", "a")?.y], [0, 0]);

    await ui.click(card("a"));
    await ui.click(card("b"), { modifiers: ["Shift"] });
    const selected = () => app!.execute<string[]>("return [...document.querySelectorAll('.cv-node[data-selected=true]')].map((e) => e.dataset.nodeId);");
    expect(await selected()).toEqual(["a", "b"]);
    // Apart by more than a double click, which would edit the card.
    await sleep(450);
    await ui.click(card("b"), { modifiers: ["Shift"] });
    expect(await selected()).toEqual(["a"]);

    // The only selected card shows its connectors; the right one dragged onto "b" joins them.
    const a = await ui.rect(card("a"));
    const right = { x: a.x + a.width + 13, y: a.y + a.height / 2 };
    const b = await ui.rect(card("b"));
    await dragBetween(screen, right, { x: b.x + b.width / 2, y: b.y + b.height / 2 });
    await waitForValue(() => disk("Board.canvas")?.edges.map((edge) => [edge.fromNode, edge.fromSide, edge.toNode]), [["a", "right", "b"]]);

    // Released 60 px off on empty space: a new text card with its edge, open for editing.
    await ui.click(card("c"));
    const c = await ui.rect(card("c"));
    const bottom = { x: c.x + c.width / 2, y: c.y + c.height + 13 };
    await dragBetween(screen, bottom, { x: bottom.x, y: bottom.y + 60 });
    await ui.find(".cv-editor");
    expect(await cardCount()).toBe(4);
    await ui.type("new");
    await ui.press("Escape");
    await waitForValue(() => disk("Board.canvas")?.edges.length, 2);
    const added = disk("Board.canvas")!.nodes.at(-1)!;
    expect(added.text).toBe("new");
    expect(disk("Board.canvas")!.edges.at(-1)).toMatchObject({ fromNode: "c", fromSide: "bottom", toNode: added.id, toSide: "top" });

    // A released connector 30 px away adds nothing.
    await ui.click(card("c"));
    await dragBetween(screen, bottom, { x: bottom.x, y: bottom.y + 30 });
    await sleep(300);
    expect(await cardCount()).toBe(4);

    // A note dragged from the explorer becomes a 400 × 400 card centred where it lands; a folder is refused.
    const surface = await ui.rect(".cv-surface");
    const drop = { x: surface.x + surface.width - 200, y: surface.y + surface.height - 150 };
    await screen.drag('.ex__row[data-path="Plan.md"]', drop);
    await waitForValue(() => disk("Board.canvas")?.nodes.some((node) => node.file === "Plan.md"), true);
    const planCard = disk("Board.canvas")!.nodes.find((node) => node.file === "Plan.md")!;
    expect([planCard.width, planCard.height]).toEqual([400, 400]);
    const v = await app!.execute<{ x: number; y: number; zoom: number }>("const t = document.querySelector('.cv-world').style.transform.match(/[-\\d.]+/g).map(Number); return { x: t[0], y: t[1], zoom: t[2] };");
    const world = { x: (drop.x - surface.x - v.x) / v.zoom, y: (drop.y - surface.y - v.y) / v.zoom };
    expect(Math.abs((planCard.x as number) + 200 - world.x)).toBeLessThanOrEqual(3);
    expect(Math.abs((planCard.y as number) + 200 - world.y)).toBeLessThanOrEqual(3);
    await screen.drag('.ex__row[data-path="Sub"]', drop);
    await ui.waitUntil(noticeShown("Drop a note or file, not a folder, onto the canvas."));
  });

  it("pans by a real middle-button drag, drawing the cards in view without their soft shadow only while it runs", async () => {
    // "far" lies three views away and keeps its shadow through the pan.
    const files = { "Board.canvas": tabs({ ...JSON.parse(board()), nodes: [...JSON.parse(board()).nodes, { id: "far", type: "text", text: "F", x: 9000, y: 0, width: 200, height: 100 }] }) };
    await openCanvas(files, "Board.canvas", { view: { x: 100, y: 150, zoom: 1 } });
    const screen = await screenInput(app!);
    await ui.click(card("a"));
    const shadows = () => app!.execute<Record<string, string>>(`
      const shadow = (id) => getComputedStyle(document.querySelector('.cv-node[data-node-id="' + id + '"]')).boxShadow;
      return { a: shadow("a"), b: shadow("b"), far: shadow("far"), gesture: document.querySelector(".cv-surface").dataset.gesture ?? "",
        flat: [...document.querySelectorAll(".cv-node[data-flat]")].map((e) => e.dataset.nodeId).join(" ") };`);
    const resting = await shadows();
    expect(resting.flat).toBe("");
    expect(resting.b).not.toBe("none");
    expect(resting.b).not.toMatch(/rgba\(0, 0, 0, 0\)/);
    const transform = () => app!.execute<string>("return document.querySelector('.cv-world').style.transform;");
    expect(await transform()).toBe("translate(100px, 150px) scale(1)");

    const surface = await ui.rect(".cv-surface");
    const start = screen.toScreen(surface.x + surface.width - 150, surface.y + surface.height - 150);
    await xdotool("mousemove", String(start.x), String(start.y));
    await xdotool("mousedown", "2");
    for (let step = 1; step <= 5; step += 1) {
      await xdotool("mousemove", String(start.x - 10 * step), String(start.y - 4 * step));
      await sleep(30);
    }
    const panning = await shadows();
    await xdotool("mouseup", "2");
    expect(panning.gesture).toBe("pan");
    expect(panning.flat).toBe("a b c");
    // The unselected card loses only its shadow's colour; the selected one keeps its ring; the far one is left alone.
    expect(panning.b).toMatch(/rgba\(0, 0, 0, 0\)/);
    expect(panning.a).toBe(resting.a);
    expect(panning.far).toBe(resting.far);

    await ui.waitUntil("return document.querySelector('.cv-surface').dataset.gesture === undefined;");
    expect(await shadows()).toEqual(resting);
    expect(await transform()).toBe("translate(50px, 130px) scale(1)");
    expect(await app!.execute<string[]>("return [...document.querySelectorAll('.cv-node[data-selected=true]')].map((e) => e.dataset.nodeId);")).toEqual(["a"]);
  });

  it("adds picked files on free spots, offers to delete a 3-card selection, fits, resets the zoom and nudges", async () => {
    await openCanvas({ "Board.canvas": board(), "Plan.md": "# Plan\n", "Other.md": "other" }, "Board.canvas");
    await ui.find(card("a"));
    await ui.click(card("a"));
    await ui.click(card("b"), { modifiers: ["Shift"] });
    await ui.click(card("c"), { modifiers: ["Shift"] });
    // The real right button: the driver's own right click is released as a left button with the right one
    // still down, so the page holds the right button from then on and every later press comes without a
    // pointerdown (a chorded press); the plain click on "a" below would then select nothing.
    const screen = await screenInput(app!);
    const menuAt = await ui.rect(card("b"));
    await screen.moveTo(menuAt.x + menuAt.width / 2, menuAt.y + menuAt.height / 2);
    await xdotool("click", "3");
    await ui.byRole("menuitem", "Delete 3 cards");
    await ui.press("Escape");

    await ui.click(".cv-zoom-level");
    await ui.waitUntil(async () => (await zoomText()) === "100%");
    // A plain click on "a" selects it alone; Escape first, so nothing of the menu is left.
    await ui.press("Escape");
    await sleep(450);
    await ui.click(card("a"));
    await ui.waitUntil("return [...document.querySelectorAll('.cv-node[data-selected=true]')].map((e) => e.dataset.nodeId).join() === 'a';").catch(async (error) => {
      throw new Error(`${String(error)}: ${await canvasFacts()}`);
    });
    await ui.press("Shift+1");
    await ui.waitUntil(async () => (await zoomText()) !== "100%");
    await ui.press("Ctrl+0");
    await ui.waitUntil(async () => (await zoomText()) === "100%");
    await ui.press("ArrowRight");
    await ui.press("Shift+ArrowDown");
    await waitForValue(() => [nodeOnDisk("Board.canvas", "a")?.x, nodeOnDisk("Board.canvas", "a")?.y], [1, 10]);

    for (let pick = 0; pick < 2; pick += 1) {
      await ui.click(await ui.byRole("button", "Add note or file from the vault"));
      await ui.find('[role="dialog"] input');
      await ui.type("plan");
      await ui.waitUntil("return document.querySelector('[role=dialog] [role=option]')?.textContent.includes('Plan') === true;");
      await ui.press("Enter");
      await ui.waitUntil(`return document.querySelectorAll('.cv-node[data-type=file]').length === ${pick + 1};`);
    }
    await waitForValue(() => disk("Board.canvas")?.nodes.filter((node) => node.file === "Plan.md").length, 2);
    const [first, second] = disk("Board.canvas")!.nodes.filter((node) => node.file === "Plan.md");
    expect([(second!.x as number) - (first!.x as number), (second!.y as number) - (first!.y as number)]).toEqual([28, 28]);
  });

  it("drops three images 36 apart and refuses a 200 MB file unread, with cleaned names where attachments go", async () => {
    await openCanvas({ "Board.canvas": board() }, "Board.canvas");
    await ui.find(card("a"));
    const image = png(4).toString("base64");
    await app!.execute(
      `
      const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
      const data = new DataTransfer();
      for (const name of ["one.png", "a\\\\b.png", "../x.png"]) data.items.add(new File([bytes], name, { type: "image/png" }));
      const big = new File(["x"], "big.bin");
      Object.defineProperty(big, "size", { value: 200 * 1024 * 1024 });
      big.arrayBuffer = () => { window.__bigRead = true; return Promise.reject(new Error("read")); };
      data.items.add(big);
      const surface = document.querySelector(".cv-surface").getBoundingClientRect();
      const at = { clientX: surface.left + 300, clientY: surface.top + 300, bubbles: true, cancelable: true, dataTransfer: data };
      const target = document.querySelector(".cv-surface");
      target.dispatchEvent(new DragEvent("dragover", at));
      window.__dropPrevented = !target.dispatchEvent(new DragEvent("drop", at));
    `,
      image,
    );
    await ui.waitUntil(noticeShown('"big.bin" is larger than 150 MB and was not added.'));
    await waitForValue(() => disk("Board.canvas")?.nodes.filter((node) => node.type === "file").length, 3);
    expect(await app!.execute("return [window.__bigRead, window.__dropPrevented];")).toEqual([null, true]);
    const files = disk("Board.canvas")!.nodes.filter((node) => node.type === "file");
    const centres = files.map((node) => [(node.x as number) + (node.width as number) / 2, (node.y as number) + (node.height as number) / 2]);
    expect(centres.map(([x, y]) => [x! - centres[0]![0]!, y! - centres[0]![1]!])).toEqual([[0, 0], [36, 36], [72, 72]]);
    const stored = files.map((node) => String(node.file));
    expect(stored.map((path) => path.replace(/^.*\//, ""))).toEqual(["one.png", "b.png", "x.png"]);
    for (const path of stored) {
      expect(path).not.toMatch(/\.\.|\\|^\.corvane/);
      expect(vault!.read(path)).not.toBeNull();
    }
  });
});

describe("outside changes and closing", () => {
  const one = tabs({ nodes: [{ id: "a", type: "text", text: "A", x: 0, y: 0, width: 200, height: 100 }], edges: [] });

  async function typeIntoA(text: string): Promise<void> {
    await ui.doubleClick(card("a"));
    await ui.find(".cv-editor");
    await ui.press("End");
    await ui.type(text);
  }

  it("shows the conflict banner and keeps both versions", async () => {
    await openCanvas({ "Board.canvas": one }, "Board.canvas");
    await typeIntoA("B");
    const outside = tabs({ nodes: [{ id: "z", type: "text", text: "outside", x: 0, y: 0, width: 200, height: 100 }], edges: [] });
    vault!.write("Board.canvas", outside);
    await ui.find(".cv-banner[data-tone='warning']", { timeoutMs: 10_000 });
    expect(await ui.text(".cv-banner")).toContain("This canvas was changed outside Corvane while you had unsaved edits.");
    expect(await ui.text(".cv-status")).toBe("Conflict");
    await ui.press("Escape");
    await ui.click(await ui.byRole("button", "Keep my version"));
    await ui.waitUntil(`return window.__corvaneAutomation.toasts().some((t) => t.message.startsWith("Kept your version. The other version is saved as "));`);
    const copy = readdirSync(vault!.root).find((name) => name.startsWith("Board (conflict"))!;
    expect(vault!.read(copy)).toBe(outside);
    await waitForValue(() => nodeOnDisk("Board.canvas", "a")?.text, "AB");
    await ui.waitUntil("return document.querySelector('.cv-status')?.textContent === 'Saved';");
  });

  it("offers to save a canvas deleted outside again, with its unsaved edit", async () => {
    await openCanvas({ "Board.canvas": one }, "Board.canvas");
    await typeIntoA("B");
    await ui.press("Escape");
    await waitForValue(() => nodeOnDisk("Board.canvas", "a")?.text, "AB");
    // Deleted outside while an edit is unsaved: the tab stays, with its edit.
    await typeIntoA("C");
    rmSync(join(vault!.root, "Board.canvas"));
    await ui.find(".cv-banner", { timeoutMs: 10_000 });
    await ui.waitUntil("return document.querySelector('.cv-banner')?.textContent.includes('This file was deleted or moved.') === true;");
    await ui.click(await ui.byRole("button", "Save it again"));
    await ui.waitUntil(noticeShown("Saved the canvas again."));
    await waitForValue(() => nodeOnDisk("Board.canvas", "a")?.text, "ABC");
  });

  it("reports three repairs and leaves the bytes alone until an edit; an unreadable file starts empty after a copy", async () => {
    const repaired = '{"nodes":[{"id":"a","type":"text","text":"A","x":"0","y":0,"width":200,"height":100},{"id":"a","type":"text","text":"dup","x":0,"y":0,"width":10,"height":10}],"edges":[{"id":"e","fromNode":"a","toNode":"gone"}]}';
    await openCanvas({ "Repaired.canvas": repaired, "Broken.canvas": "{ nope" }, "Repaired.canvas");
    await ui.find(".cv-banner[data-tone='info']");
    const banner = await ui.text(".cv-banner");
    expect(banner).toMatch(/^This file needed 3 repairs\. .+ \(and 2 more\)\. The file on disk is unchanged until you edit the canvas\./);
    await sleep(900);
    expect(vault!.read("Repaired.canvas")).toBe(repaired);
    await ui.click(card("a"));
    await ui.press("ArrowRight");
    await waitForValue(() => vault!.read("Repaired.canvas") !== repaired, true);

    await app!.execute(`${SESSION}.workspace.openFile("Broken.canvas");`);
    await ui.click(await ui.byRole("button", "Start empty (keep a copy)", { timeoutMs: 10_000 }));
    await ui.waitUntil(`return window.__corvaneAutomation.toasts().some((t) => t.message.startsWith("Started an empty canvas. The old file is saved as "));`);
    const copy = readdirSync(vault!.root).find((name) => name.startsWith("Broken (conflict"))!;
    expect(vault!.read(copy)).toBe("{ nope");
    await ui.find(".cv-hint");
  });

  it("keeps an edit when the window closes 100 ms after it", async () => {
    await openCanvas({ "Board.canvas": one }, "Board.canvas");
    await typeIntoA(" closed");
    await sleep(100);
    await app!.execute("window.__CORVANE__.close();");
    await waitForExit(app!);
    app = null;
    expect(JSON.parse(vault!.read("Board.canvas")!).nodes[0].text).toBe("A closed");
  });

  it("keeps a copy when the tab closes during a conflict, and saves when the vault closes", async () => {
    await openCanvas({ "Board.canvas": one, "Second.canvas": one }, "Board.canvas");
    await typeIntoA("X");
    vault!.write("Board.canvas", tabs({ nodes: [], edges: [] }));
    await ui.find(".cv-banner[data-tone='warning']", { timeoutMs: 10_000 });
    await ui.press("Escape");
    await app!.execute(`const ws = ${SESSION}.workspace; ws.closeLeaf(ws.activeLeafId());`);
    await ui.waitUntil(`return window.__corvaneAutomation.toasts().some((t) => /^Your unsaved canvas was saved as "Board \\(conflict .*\\.canvas"\\.$/.test(t.message));`);
    const copy = readdirSync(vault!.root).find((name) => name.startsWith("Board (conflict"))!;
    expect(JSON.parse(vault!.read(copy)!).nodes[0].text).toBe("AX");

    await app!.execute(`${SESSION}.workspace.openFile("Second.canvas");`);
    await typeIntoA("Y");
    await app!.execute("void window.__corvaneAutomation.appStore().getState().closeVault?.();");
    await waitForValue(() => JSON.parse(vault!.read("Second.canvas")!).nodes[0].text, "AY");
  });
});

describe("cards", () => {
  it("shows every card kind as the file says, safely, and follows the vault", async () => {
    await openCanvas({ "Board.canvas": tabs(BOARD), "Kyoto.md": NOTE, "pic.png": png(4) }, "Board.canvas", { view: { x: 40, y: 80, zoom: 1 } });
    await ui.find(card("long1"));
    // 13,000 characters: the first 12,000 and an italic ellipsis.
    await ui.waitUntil(`return document.querySelector('${card("long1")} .cv-md em')?.textContent === "...";`);
    expect(await app!.execute(`return document.querySelector('${card("long1")} .cv-md').textContent.replace(/\\s/g, "").length;`)).toBe(12_003);
    // Ticking a box stores it; hostile markup stays inert.
    await ui.click(`${card("task1")} input.cr-task-checkbox`);
    await waitForValue(() => nodeOnDisk("Board.canvas", "task1")?.text?.toString().split("\n")[0], "- [x] a");
    expect(await app!.execute("return [window.__ran ?? null, document.querySelector('.cv-md script'), document.querySelector('.cv-md img[onerror]'), document.querySelector('.cv-md a[href^=javascript]')];")).toEqual([null, null, null, null]);
    // Labels and names are text.
    expect(await ui.text(`${card("group1")} .cv-group__label`)).toBe("Ideas <b>bold</b>");
    expect(await app!.execute("return document.querySelector('.cv-edge__label-text').textContent;")).toBe("<i>next</i>");
    // Link cards.
    expect(await ui.text(`${card("mail1")} .cv-link__host`)).toBe("a@b.c");
    expect(await ui.text(`${card("www1")} .cv-link__host`)).toBe("example.com");
    for (const id of ["ftp1", "js1"]) {
      expect(await ui.text(`${card(id)} .cv-link__open`)).toBe("Unsupported link");
      expect(await app!.execute(`return document.querySelector('${card(id)} .cv-link__open').disabled;`)).toBe(true);
    }
    // A heading in another letter case shows its section down to the next heading of its level.
    await ui.waitUntil(`return document.querySelector('${card("note1")} .cv-md')?.textContent.includes("Moss.") === true;`);
    const section = await ui.text(`${card("note1")} .cv-md`);
    expect(section).toContain("Temples");
    expect(section).not.toContain("Intro line");
    expect(section).not.toContain("Soba");
    // The image loads; escaping and reserved paths are not in the vault.
    await ui.waitUntil(`return document.querySelector('${card("image1")} img.cv-media')?.naturalWidth > 0;`, { timeoutMs: 10_000 });
    for (const id of ["gone1", "escape1", "reserved1"]) expect(await ui.text(`${card(id)} .cv-chip`)).toContain("File not found in this vault");
    vault!.write("Later.md", "# Later\n\nback again");
    await ui.waitUntil(`return document.querySelector('${card("gone1")} .cv-md')?.textContent.includes("back again") === true;`, { timeoutMs: 10_000 });
    // Far out, every card shows only its summary line.
    await app!.execute(`${SESSION}.workspace.setLeafState(${SESSION}.workspace.activeLeafId(), {});`);
    await ui.click(".cv-zoom-level");
    for (let step = 0; step < 7; step += 1) await ui.press("-");
    await ui.waitUntil("return document.querySelector('.cv-root').dataset.lod === 'low';");
    expect(await app!.execute(`return getComputedStyle(document.querySelector('${card("long1")} .cv-node__body')).display;`)).toBe("none");
  });

  it("follows a renamed note and a renamed folder with unsaved edits", async () => {
    const board = tabs({
      nodes: [
        { id: "n", type: "file", file: "Kyoto.md", x: 0, y: 0, width: 300, height: 200 },
        { id: "a", type: "text", text: "A", x: 400, y: 0, width: 200, height: 100 },
      ],
      edges: [],
    });
    await openCanvas({ "Boards/Board.canvas": board, "Kyoto.md": NOTE }, "Boards/Board.canvas");
    await ui.find(card("n"));
    await app!.execute(`return ${SESSION}.vault.rename("Kyoto.md", "Kyoto trip.md");`);
    await waitForValue(() => nodeOnDisk("Boards/Board.canvas", "n")?.file, "Kyoto trip.md");
    await ui.waitUntil(`return document.querySelector('${card("n")} .cv-file__title')?.textContent === "Kyoto";`);
    await ui.waitUntil(`return document.querySelector('${card("n")}').getAttribute("aria-label") === "Note card: Kyoto trip.md";`);

    await ui.doubleClick(card("a"));
    await ui.find(".cv-editor");
    await ui.press("End");
    await ui.type("Z");
    await app!.execute(`return ${SESSION}.vault.rename("Boards", "Moved");`);
    await waitForValue(() => nodeOnDisk("Moved/Board.canvas", "a")?.text, "AZ");
    expect(await app!.execute(`return ${SESSION}.workspace.getState().main ? JSON.stringify(${SESSION}.workspace.getState()).includes("Moved/Board.canvas") : true;`)).toBe(true);
    await ui.press("Escape");
    await ui.press("Ctrl+Z");
    await waitForValue(() => nodeOnDisk("Moved/Board.canvas", "a")?.text, "A");
    expect(vault!.read("Boards/Board.canvas")).toBeNull();
  });
});


describe("hard cases", () => {
  const pair = () => tabs({
    nodes: [
      { id: "a", type: "text", text: "Hello", x: 0, y: 0, width: 200, height: 100 },
      { id: "b", type: "text", text: "B", x: 300, y: 0, width: 200, height: 100 },
    ],
    edges: [],
  });
  const selectedIds = () => app!.execute<string[]>("return [...document.querySelectorAll('.cv-node[data-selected=true]')].map((e) => e.dataset.nodeId);");

  it("opens a file of bad data, draws every sound card, fits to them and saves them all", async () => {
    const huge = "word ".repeat(60_000);
    const text = `{"nodes": [
      {"id": "mail", "type": "link", "url": "mailto:a%zz@b.c", "x": 0, "y": 0, "width": 240, "height": 120},
      {"id": "bad", "type": "link", "url": "https://exa mple.com/%", "x": 300, "y": 0, "width": 240, "height": 120},
      {"id": "big", "type": "text", "text": ${JSON.stringify(huge)}, "x": 0, "y": 200, "width": 240, "height": 120},
      {"id": "far", "type": "text", "text": "far", "x": 1e308, "y": 0, "width": 240, "height": 120},
      {"id": "inf", "type": "text", "text": "inf", "x": 1e999, "y": 200, "width": 240, "height": 120}
    ], "edges": [
      {"id": "e1", "fromNode": "mail", "toNode": "big"},
      {"id": "e2", "fromNode": "mail", "toNode": "far"},
      {"id": "gone", "fromNode": "mail", "toNode": "nowhere"}
    ]}`;
    await openCanvas({ "Bad.canvas": text }, "Bad.canvas");
    await ui.find(card("mail"));
    expect(await cardCount()).toBe(5);
    expect(await ui.text(`${card("mail")} .cv-link__host`)).toBe("a%zz@b.c");
    expect(await app!.execute(`return document.querySelector('${card("mail")}').getAttribute("aria-label");`)).toBe("Link card: a%zz@b.c");
    expect(await ui.text(`${card("bad")} .cv-link__open`)).toBe("Unsupported link");
    // The opening fit leaves the card at x = 1e308 out: the sound cards are in view.
    const surface = await ui.rect(".cv-surface");
    for (const id of ["mail", "big", "inf"]) {
      const box = await ui.rect(card(id));
      expect(box.x >= surface.x && box.x + box.width <= surface.x + surface.width, id).toBe(true);
    }
    expect(await app!.execute("return document.querySelector('.cv-banner')?.textContent ?? '';")).toMatch(/^This file needed \d+ repairs/);

    // An edit saves every card, the far one still at 1e308.
    await ui.click(card("mail"));
    await ui.press("ArrowRight");
    await waitForValue(() => nodeOnDisk("Bad.canvas", "mail")?.x, 1);
    const saved = disk("Bad.canvas")!;
    expect(saved.nodes.map((node) => node.id)).toEqual(["mail", "bad", "big", "far", "inf"]);
    expect(nodeOnDisk("Bad.canvas", "far")?.x).toBe(1e308);
    expect(nodeOnDisk("Bad.canvas", "big")?.text).toBe(huge);
    expect(saved.edges.map((edge) => edge.id)).toEqual(["e1", "e2"]);
  });

  it("keeps keys typed in its context menu and colour popover to them", async () => {
    await openCanvas({ "Board.canvas": pair() }, "Board.canvas", { view: { x: 100, y: 150, zoom: 1 } });
    await ui.click(card("a"));
    const screen = await screenInput(app!);
    const at = await ui.rect(card("a"));
    await screen.moveTo(at.x + at.width / 2, at.y + at.height / 2);
    await xdotool("click", "3");
    await ui.byRole("menuitem", /^Copy/);
    const before = vault!.read("Board.canvas");
    // Arrows move within the menu, not the card; Escape closes the menu and keeps the selection.
    await ui.press("ArrowDown");
    await ui.press("ArrowRight");
    await ui.press("Escape");
    await ui.waitUntil("return document.querySelector('[role=menu]') === null;", { message: "the menu closed" });
    expect(await selectedIds()).toEqual(["a"]);

    await ui.click(await ui.byRole("button", "Color"));
    await ui.byRole("dialog", "Pick a color");
    await ui.press("Tab");
    await ui.press("ArrowLeft");
    await ui.press("Backspace");
    await ui.press("Delete");
    await ui.press("Escape");
    await sleep(900);
    expect(vault!.read("Board.canvas")).toBe(before);
    expect(await cardCount()).toBe(2);
    expect(await selectedIds()).toEqual(["a"]);
  });

  it("picks a group by its label: a click selects it, a double click edits the label", async () => {
    const board = tabs({
      nodes: [
        { id: "g", type: "group", label: "Ideas", x: 0, y: 0, width: 500, height: 300 },
        { id: "a", type: "text", text: "A", x: 60, y: 100, width: 200, height: 100 },
      ],
      edges: [],
    });
    await openCanvas({ "Board.canvas": board }, "Board.canvas", { view: { x: 100, y: 150, zoom: 1 } });
    const label = `${card("g")} .cv-group__label`;
    await ui.find(label);
    const frame = await ui.rect(card("g"));
    const band = await ui.rect(label);
    // The label is drawn inside the frame's top band.
    expect(band.y).toBeGreaterThanOrEqual(frame.y);
    expect(band.y + band.height).toBeLessThanOrEqual(frame.y + 31);
    await ui.click(label);
    await ui.waitUntil(async () => (await selectedIds()).join() === "g", { message: "the group selected" });
    await sleep(450);
    await ui.doubleClick(label);
    await ui.find(".cv-group__input");
    await ui.press("Ctrl+A");
    await ui.type("Plans");
    await ui.press("Enter");
    await waitForValue(() => nodeOnDisk("Board.canvas", "g")?.label, "Plans");
    expect(disk("Board.canvas")!.nodes).toHaveLength(2);
  });

  it("shows an emptied card's text again when undo brings it back", async () => {
    await openCanvas({ "Board.canvas": pair() }, "Board.canvas", { view: { x: 100, y: 150, zoom: 1 } });
    await ui.waitUntil(`return document.querySelector('${card("a")} .cv-md')?.textContent.trim() === "Hello";`);
    await ui.doubleClick(card("a"));
    await ui.find(".cv-editor");
    await ui.press("Ctrl+A");
    await ui.press("Backspace");
    await ui.press("Escape");
    await ui.find(`${card("a")} .cv-md--empty`);
    await waitForValue(() => nodeOnDisk("Board.canvas", "a")?.text, "");
    await ui.press("Ctrl+Z");
    await ui.waitUntil(`return document.querySelector('${card("a")} .cv-md:not([hidden])')?.textContent.trim() === "Hello";`, { message: "the text shown again" });
    await waitForValue(() => nodeOnDisk("Board.canvas", "a")?.text, "Hello");
  });
});
