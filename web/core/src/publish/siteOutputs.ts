// Output paths of a published site: every one relative, "/"-separated, made of
// the vault path's own segments, and distinct from every other output in any
// letter case and Unicode form, so the site unpacks the same on any disk.

/** The files every site holds at its top level, which no page may take. */
export const FIXED_OUTPUTS = ["index.html", "site.js", "search-index.json", "search-index.js", "sitemap.xml"] as const;

/** The folder of attachments that lie outside the published folder. */
export const OUTSIDE_ASSETS_FOLDER = "_assets";

const NOTE_EXTENSION = /\.(?:md|markdown)$/i;

/** The key two outputs collide under: the same letters in any case or Unicode form. */
function outputKey(path: string): string {
  return path.normalize("NFC").toLowerCase();
}

/** A segment as it may appear in an output path: never empty, "." or "..", never holding a backslash. */
function safeSegment(segment: string): string {
  const cleaned = segment.replace(/\\/g, "_");
  return cleaned === "" || cleaned === "." || cleaned === ".." ? "_" : cleaned;
}

/** Inserts "-<n>" before a name's extension ("a.png" → "a-2.png"). */
function numbered(name: string, counter: number): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? `${name.slice(0, dot)}-${counter}${name.slice(dot)}` : `${name}-${counter}`;
}

/**
 * Hands out output paths: files take the first free name by the "-<n>" rule,
 * and a folder that would share its name with a file (or the reverse) is
 * renamed once for every path under it.
 */
export class SiteOutputs {
  private readonly files = new Set<string>();
  private readonly folders = new Map<string, string>();
  private readonly folderKeys = new Set<string>();

  constructor() {
    for (const fixed of FIXED_OUTPUTS) this.files.add(outputKey(fixed));
  }

  private folderFor(segments: readonly string[]): string {
    let assigned = "";
    for (let depth = 0; depth < segments.length; depth++) {
      const original = segments.slice(0, depth + 1).join("/");
      const known = this.folders.get(outputKey(original));
      if (known !== undefined) {
        assigned = known;
        continue;
      }
      const base = safeSegment(segments[depth]);
      let name = base;
      for (let counter = 2; this.files.has(outputKey(assigned === "" ? name : `${assigned}/${name}`)) || this.folderKeys.has(outputKey(assigned === "" ? name : `${assigned}/${name}`)); counter++) {
        name = `${base}-${counter}`;
      }
      assigned = assigned === "" ? name : `${assigned}/${name}`;
      this.folders.set(outputKey(original), assigned);
      this.folderKeys.add(outputKey(assigned));
    }
    return assigned;
  }

  /** Claims an output for `path` (relative, "/"-separated); `rename` builds the n-th alternative name. */
  claim(path: string, rename: (name: string, counter: number) => string = numbered): string {
    const segments = path.split("/");
    const name = safeSegment(segments.pop() as string);
    const folder = this.folderFor(segments);
    const join = (file: string) => (folder === "" ? file : `${folder}/${file}`);
    let candidate = join(name);
    for (let counter = 2; this.files.has(outputKey(candidate)) || this.folderKeys.has(outputKey(candidate)); counter++) {
      candidate = join(rename(name, counter));
    }
    this.files.add(outputKey(candidate));
    return candidate;
  }

  /** Claims the output of a page whose path relative to the site's folder is `relative`. */
  claimPage(relative: string): string {
    const html = relative.replace(NOTE_EXTENSION, ".html");
    const key = outputKey(html);
    const reserved = FIXED_OUTPUTS.some((fixed) => fixed === key);
    const wanted = reserved ? html.replace(/\.html$/, "-note.html") : html;
    return this.claim(wanted, (name, counter) => name.replace(/\.html$/, `-${counter}.html`));
  }
}

/** The prefix that leads from an output back to the site's top: "../" per folder level. */
export function rootPrefix(output: string): string {
  return "../".repeat(output.split("/").length - 1);
}

/** An output path with each segment percent-encoded, for addresses. */
export function encodeOutputPath(path: string): string {
  return path.split("/").map(encodeSegment).join("/");
}

function encodeSegment(segment: string): string {
  return segment === "." || segment === ".." ? segment : encodeURIComponent(segment).replace(/'/g, "%27");
}

/** How many leading folders a page's folder shares with an output path (never its file name). */
function sharedFolders(fromFolder: readonly string[], target: readonly string[]): number {
  let shared = 0;
  while (shared < fromFolder.length && shared < target.length - 1 && fromFolder[shared] === target[shared]) shared++;
  return shared;
}

/**
 * `relativeAddress` for the run of one publish: given a page, the function
 * that gives its address of any output. The address depends only on the
 * page's folder, whose pages link to the same outputs again and again, so
 * each folder remembers its answers; each output is split and encoded once.
 */
export function relativeAddressesFrom(): (from: string) => (to: string) => string {
  const byFolder = new Map<string, (to: string) => string>();
  const outputs = new Map<string, { segments: readonly string[]; encoded: readonly string[] }>();
  return (from) => {
    const folder = from.slice(0, Math.max(0, from.lastIndexOf("/")));
    let addressOf = byFolder.get(folder);
    if (addressOf === undefined) {
      const fromFolder = folder === "" ? [] : folder.split("/");
      const known = new Map<string, string>();
      addressOf = (to) => {
        let address = known.get(to);
        if (address === undefined) {
          let output = outputs.get(to);
          if (output === undefined) {
            const segments = to.split("/");
            output = { segments, encoded: segments.map(encodeSegment) };
            outputs.set(to, output);
          }
          const shared = sharedFolders(fromFolder, output.segments);
          address = "../".repeat(fromFolder.length - shared) + output.encoded.slice(shared).join("/");
          known.set(to, address);
        }
        return address;
      };
      byFolder.set(folder, addressOf);
    }
    return addressOf;
  };
}
