// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import {
  CALLOUT_TYPES,
  EMBED_FRAME_HOSTS,
  GLYPH_NAMES,
  decodeLinkTarget,
  glyphIcon,
  handleWebEmbedClick,
  hasExternalScheme,
  lookupCallout,
  markWebEmbedsOffline,
  parseContainerBlocks,
  parseHrefTarget,
  parseWikilinkText,
  parseWebEmbed,
  renderWebEmbed,
  sanitizeHtml,
  splitImageAlt,
} from "../src/render/index";

describe("callout lookup", () => {
  it("finds types and aliases after normalising, and nothing else", () => {
    expect(CALLOUT_TYPES[0].type).toBe("note");
    expect(lookupCallout("  TL;DR ")).toBeUndefined();
    expect(lookupCallout(" TLDR ")?.type).toBe("abstract");
    expect(lookupCallout("Attention!")?.type).toBe("warning");
    expect(lookupCallout("missing")?.color).toBe("red");
    expect(lookupCallout("constructor")).toBeUndefined();
    expect(lookupCallout("__proto__")).toBeUndefined();
  });
});

describe("parseContainerBlocks", () => {
  it("finds toggles and embeds with depth, arguments and closing lines, skipping fenced code", () => {
    const lines = [
      ":::toggle+ Details", //0
      "  :::toggle", //1
      "  text", //2
      "  :::", //3
      "```", //4
      ":::", //5 inside code
      "```", //6
      ":::note", //7
      ":::", //8
      ":::", //9 closes the outer toggle
      ":::embed", //10
      "",
      " https://vimeo.com/1 ", //12
      ":::", //13
      ":::EMBED+ x", //14 not an opener
      ":::toggle", //15 unclosed
    ];
    expect(parseContainerBlocks(lines)).toEqual([
      { kind: "toggle", open: true, arg: "Details", openLine: 0, closeLine: 9, depth: 0 },
      { kind: "toggle", open: false, arg: "", openLine: 1, closeLine: 3, depth: 1 },
      { kind: "embed", open: false, arg: "https://vimeo.com/1", openLine: 10, closeLine: 13, depth: 0 },
      { kind: "toggle", open: false, arg: "", openLine: 15, closeLine: null, depth: 1 },
    ]);
    expect(parseContainerBlocks(lines, 10, 14)).toHaveLength(1);
  });

  it("answers every embed of a long run of unclosed ones, fenced openers included", () => {
    const lines = [...Array<string>(3000).fill(":::embed"), "```", ":::embed x", "```", ":::embed", "https://vimeo.com/1", ":::"];
    const blocks = parseContainerBlocks(lines);
    expect(blocks).toHaveLength(3001);
    expect(blocks.slice(0, 3000).every((block) => block.closeLine === null && block.arg === "")).toBe(true);
    expect(blocks[3000]).toEqual({ kind: "embed", open: false, arg: "https://vimeo.com/1", openLine: 3003, closeLine: 3005, depth: 0 });
  });
});

describe("parseWebEmbed", () => {
  it.each([
    ["https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=1m30s", "youtube", "https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ?start=90"],
    ["https://youtu.be/dQw4w9WgXcQ?t=42", "youtube", "https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ?start=42"],
    ["https://m.youtube.com/shorts/dQw4w9WgXcQ", "youtube", "https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ"],
    ["https://www.youtube.com/watch?v=dQw4w9WgXcQ&start=1h", "youtube", "https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ?start=3600"],
    ["https://vimeo.com/123456789", "vimeo", "https://player.vimeo.com/video/123456789?dnt=1"],
    ["https://vimeo.com/channels/staff/42/", "vimeo", "https://player.vimeo.com/video/42?dnt=1"],
    ["https://player.vimeo.com/video/7", "vimeo", "https://player.vimeo.com/video/7?dnt=1"],
    ["http://www.youtube.com/watch?v=dQw4w9WgXcQ", "link", undefined],
    ["https://www.youtube.com/watch?v=short", "link", undefined],
    ["https://example.com/page", "link", undefined],
  ])("%s", (url, provider, frameUrl) => {
    const info = parseWebEmbed(url)!;
    expect(info.provider).toBe(provider);
    expect(info.frameUrl).toBe(frameUrl);
  });

  it("refuses unusable addresses", () => {
    for (const url of ["", "not a url", "javascript:alert(1)", "https://user:pw@youtube.com/watch?v=dQw4w9WgXcQ", 'https://a.example/"x', "ftp://a.example"]) {
      expect(parseWebEmbed(url)).toBeUndefined();
    }
  });

  it("renders the three placeholder forms", () => {
    expect(renderWebEmbed("")).toContain("Embed: no address given");
    expect(renderWebEmbed("<x>")).toContain("Embed: &lt;x&gt;");
    const link = document.createElement("div");
    link.innerHTML = renderWebEmbed("https://example.com/a");
    expect(link.querySelector(".cr-web-embed-link .cr-web-embed-host")!.textContent).toBe("example.com");
    expect(link.querySelector("a")!.getAttribute("rel")).toBe("noopener noreferrer");
  });
});

describe("web embed clicks", () => {
  function mount(url: string): HTMLElement {
    const host = document.createElement("div");
    host.innerHTML = sanitizeHtml(renderWebEmbed(url));
    document.body.appendChild(host);
    return host;
  }

  it("builds a sandboxed frame on a listed host only on click", () => {
    const host = mount("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    expect(host.querySelector("iframe")).toBeNull();
    expect(handleWebEmbedClick(host.querySelector(".cr-web-embed-play"), vi.fn())).toBe(true);
    const frame = host.querySelector("iframe")!;
    expect(frame.getAttribute("src")).toBe("https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ");
    expect(frame.getAttribute("sandbox")).toBe("allow-scripts allow-same-origin allow-presentation");
    expect(frame.getAttribute("referrerpolicy")).toBe("strict-origin-when-cross-origin");
    expect(frame.parentElement!.className).toBe("cr-web-embed-box");
    expect(host.querySelector(".cr-web-embed")!.classList.contains("is-loaded")).toBe(true);
    expect(host.querySelector(".cr-web-embed-load")).toBeNull();
    expect(EMBED_FRAME_HOSTS).toContain(new URL(frame.src).hostname);
  });

  it("never loads a frame from a tampered data-url", () => {
    const host = mount("https://vimeo.com/1");
    const embed = host.querySelector(".cr-web-embed")!;
    for (const url of ["javascript:alert(1)", "https://evil.example/video/1", "http://vimeo.com/1"]) {
      embed.setAttribute("data-url", url);
      expect(handleWebEmbedClick(host.querySelector(".cr-web-embed-load"), vi.fn())).toBe(false);
    }
    expect(host.querySelector("iframe")).toBeNull();
    expect(handleWebEmbedClick(document.body, vi.fn())).toBe(false);
  });

  it("opens offline embeds in the browser instead", () => {
    const host = mount("https://vimeo.com/1");
    markWebEmbedsOffline(host);
    const button = host.querySelector(".cr-web-embed-load")!;
    expect(button.getAttribute("aria-label")).toBe("Open Vimeo video in the browser");
    expect(host.querySelector(".cr-web-embed-note")!.textContent).toBe("Open in browser. Videos cannot play inside the Android app.");
    const open = vi.fn(() => Promise.reject(new Error("refused")));
    expect(handleWebEmbedClick(button, open)).toBe(true);
    expect(open).toHaveBeenCalledWith("https://vimeo.com/1");
    expect(host.querySelector("iframe")).toBeNull();
  });
});

describe("link text helpers", () => {
  it("splits href targets", () => {
    expect(parseHrefTarget("Note#^b1")).toEqual({ target: "Note", subpath: { block: "b1" } });
    expect(parseHrefTarget("#Heading")).toEqual({ target: "", subpath: { heading: "Heading" } });
    expect(parseHrefTarget("Note#")).toEqual({ target: "Note" });
    expect(parseHrefTarget("Note")).toEqual({ target: "Note" });
  });

  it("reads whole wikilinks with the offsets of their inner and shown parts", () => {
    const plain = parseWikilinkText("[[Note#Head|Shown]]")!;
    expect(plain).toMatchObject({ embed: false, target: "Note", subpath: { heading: "Head" }, alias: "Shown", innerStart: 2, innerEnd: 17 });
    expect("[[Note#Head|Shown]]".slice(plain.displayStart, plain.displayEnd)).toBe("Shown");
    const sized = "![[pic.png|Logo|300x200]]";
    const embed = parseWikilinkText(sized)!;
    expect(embed).toMatchObject({ embed: true, target: "pic.png", alias: "Logo", size: { width: 300, height: 200 } });
    expect(sized.slice(embed.displayStart, embed.displayEnd)).toBe("Logo");
    const bare = parseWikilinkText("![[pic.png|300]]")!;
    expect("![[pic.png|300]]".slice(bare.displayStart, bare.displayEnd)).toBe("pic.png");
    expect(parseWikilinkText("[[a]] tail")).toBeNull();
    expect(parseWikilinkText("[[a\nb]]")).toBeNull();
  });

  it("decodes targets, tells schemes from drive letters and splits image sizes", () => {
    expect(decodeLinkTarget(" <My%20Note.md> ")).toBe("My Note.md");
    expect(decodeLinkTarget("100%")).toBe("100%");
    expect(hasExternalScheme("https://a")).toBe(true);
    expect(hasExternalScheme("C:\\notes")).toBe(false);
    expect(hasExternalScheme("C:/notes")).toBe(false);
    expect(hasExternalScheme("notes/a.md")).toBe(false);
    expect(splitImageAlt("Logo|200x100")).toEqual({ alt: "Logo", width: 200, height: 100 });
    expect(splitImageAlt("a|b")).toEqual({ alt: "a|b" });
  });
});

describe("glyphIcon", () => {
  it("draws every named icon on the 16 grid and falls back to edit", () => {
    expect(GLYPH_NAMES).toHaveLength(20);
    const icon = glyphIcon("copy", 14);
    expect(icon.getAttribute("viewBox")).toBe("0 0 16 16");
    expect(icon.getAttribute("width")).toBe("14");
    expect(icon.getAttribute("aria-hidden")).toBe("true");
    expect(icon.getAttribute("class")).toBe("cm-cr-glyph");
    expect(glyphIcon("nope").innerHTML).toBe(glyphIcon("edit").innerHTML);
    expect(glyphIcon("toString").innerHTML).toBe(glyphIcon("edit").innerHTML);
  });
});
