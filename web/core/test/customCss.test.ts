// @vitest-environment jsdom
import { MemoryVaultFs, type VaultFs } from "@corvane/shared-types";
import { afterEach, describe, expect, it } from "vitest";
import { IMPORT_REMOVED, REMOTE_URL_REMOVED, bindCustomCss, createSettingsStore, listCssFiles, normalizeSettings, stripRemoteCss } from "../src/index";

const encoder = new TextEncoder();
function vaultOf(files: Record<string, string>): { fs: VaultFs } {
  return { fs: new MemoryVaultFs(new Map(Object.entries(files).map(([path, text]) => [path, encoder.encode(text)]))) };
}
const loaded = () => [...document.head.querySelectorAll("style[data-corvane-css]")].map((node) => [node.getAttribute("data-corvane-css"), node.textContent]);
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  document.head.innerHTML = "";
});

describe("stripRemoteCss", () => {
  it.each([
    ['@import "a.css";\nb { color: red }', `${IMPORT_REMOVED}\nb { color: red }`],
    ["@IMPORT url(https://x.example/a.css) screen;", IMPORT_REMOVED],
    ["@import 'tail-without-semicolon'", IMPORT_REMOVED],
    ["a { background: url( //x.example/a.png) }", `a { background: ${REMOTE_URL_REMOVED} }`],
    ['a { background: url(" HTTPS://x.example/a.png") }', `a { background: ${REMOTE_URL_REMOVED} }`],
    ["a { background: url(http://127.0.0.1:1/b.png) }", `a { background: ${REMOTE_URL_REMOVED} }`],
    ["a { background: url(data:image/png;base64,AAAA) }", "a { background: url(data:image/png;base64,AAAA) }"],
    ["a { background: url(images/b.png) }", "a { background: url(images/b.png) }"],
  ])("%s", (input, output) => {
    expect(stripRemoteCss(input)).toBe(output);
  });
});

describe("bindCustomCss", () => {
  const files = {
    ".corvane/themes/nord.css": "body { color: #88c0d0 }",
    ".corvane/snippets/a.css": "a { x: 1 }",
    ".corvane/snippets/b.css": '@import "x.css";\n</style><script>alert(1)</script>',
    ".corvane/config.json": "{}",
    "config.json.css": "leak { }",
  };

  it("adds the theme, then the snippets in their order, while custom CSS is on, and removes them when it is off", async () => {
    const settings = createSettingsStore({
      initial: normalizeSettings({ appearance: { customCssEnabled: true, themeName: "nord", enabledCssSnippets: ["b.css", "a.css"] } }),
    });
    const stop = bindCustomCss(settings, vaultOf(files));
    await settle();
    expect(loaded()).toEqual([
      [".corvane/themes/nord.css", "body { color: #88c0d0 }"],
      [".corvane/snippets/b.css", `${IMPORT_REMOVED}\n</style><script>alert(1)</script>`],
      [".corvane/snippets/a.css", "a { x: 1 }"],
    ]);
    // The markup inside the file stays text of the style element.
    expect(document.querySelector("script")).toBeNull();

    settings.update({ appearance: { customCssEnabled: false } });
    await settle();
    expect(loaded()).toEqual([]);
    settings.update({ appearance: { customCssEnabled: true, themeName: "default", enabledCssSnippets: ["a.css"] } });
    await settle();
    expect(loaded().map(([path]) => path)).toEqual([".corvane/snippets/a.css"]);
    stop();
    expect(loaded()).toEqual([]);
  });

  it("reads nothing outside the two folders for hand-edited names, and skips unreadable files", async () => {
    const reads: string[] = [];
    const vault = vaultOf(files);
    const readText = vault.fs.readText.bind(vault.fs);
    vault.fs.readText = (path: string) => {
      reads.push(path);
      return readText(path);
    };
    const settings = createSettingsStore({
      initial: normalizeSettings({
        appearance: { customCssEnabled: true, themeName: "../config.json", enabledCssSnippets: ["../config.json", "__proto__", "sub/../../x.css", "missing.css", "a.css"] },
      }),
    });
    const stop = bindCustomCss(settings, vault);
    await settle();
    expect(reads.every((path) => path.startsWith(".corvane/themes/") || path.startsWith(".corvane/snippets/"))).toBe(true);
    expect(reads).not.toContain(".corvane/config.json");
    expect(loaded().map(([path]) => path)).toEqual([".corvane/snippets/a.css"]);
    stop();
  });

  it("never lets a slower earlier read replace a newer one, and reads again only when the list changes", async () => {
    const vault = vaultOf(files);
    const readText = vault.fs.readText.bind(vault.fs);
    let holdNord: (() => void) | null = null;
    let reads = 0;
    vault.fs.readText = async (path: string) => {
      reads += 1;
      if (path.endsWith("nord.css")) await new Promise<void>((resolve) => (holdNord = resolve));
      return readText(path);
    };
    const settings = createSettingsStore({ initial: normalizeSettings({ appearance: { customCssEnabled: true, themeName: "nord" } }) });
    const stop = bindCustomCss(settings, vault);
    settings.update({ appearance: { themeName: "default", enabledCssSnippets: ["a.css"] } });
    await settle();
    expect(loaded().map(([path]) => path)).toEqual([".corvane/snippets/a.css"]);
    holdNord!();
    await settle();
    expect(loaded().map(([path]) => path)).toEqual([".corvane/snippets/a.css"]);
    const before = reads;
    settings.update({ appearance: { accent: "#5fb6f0" } });
    await settle();
    expect(reads).toBe(before);
    stop();
  });
});

describe("bindCustomCss with odd files", () => {
  it("loads a 5 MB file whole and skips one that cannot be read as UTF-8 text", async () => {
    const big = `a { color: red }\n${"/* padding */\n".repeat(400_000)}`;
    const fs = new MemoryVaultFs(
      new Map([
        [".corvane/snippets/big.css", encoder.encode(big)],
        [".corvane/snippets/latin1.css", new Uint8Array([0x62, 0x20, 0x7b, 0xe9, 0xff, 0x7d])],
      ]),
    );
    const settings = createSettingsStore({ initial: normalizeSettings({ appearance: { customCssEnabled: true, enabledCssSnippets: ["big.css", "latin1.css"] } }) });
    const stop = bindCustomCss(settings, { fs });
    await settle();
    const files = loaded();
    expect(files.map(([path]) => path)).toEqual([".corvane/snippets/big.css"]);
    expect(files[0]![1]!.length).toBe(big.length);
    stop();
  });
});

describe("listCssFiles", () => {
  it("lists the folder's CSS files by name, sorted, and a missing folder as empty", async () => {
    const vault = vaultOf({ ".corvane/snippets/b.CSS": "", ".corvane/snippets/a.css": "", ".corvane/snippets/notes.txt": "", ".corvane/snippets/.hidden.css": "" });
    expect(await listCssFiles(vault, ".corvane/snippets")).toEqual(["a.css", "b.CSS"]);
    expect(await listCssFiles(vault, ".corvane/themes")).toEqual([]);
  });
});
