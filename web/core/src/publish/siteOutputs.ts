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
      const within = assigned === "" ? "" : `${assigned}/`;
      let name = base;
      let key = outputKey(within + name);
      for (let counter = 2; this.files.has(key) || this.folderKeys.has(key); counter++) {
        name = `${base}-${counter}`;
        key = outputKey(within + name);
      }
      assigned = within + name;
      this.folders.set(outputKey(original), assigned);
      this.folderKeys.add(key);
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
    let key = outputKey(candidate);
    for (let counter = 2; this.files.has(key) || this.folderKeys.has(key); counter++) {
      candidate = join(rename(name, counter));
      key = outputKey(candidate);
    }
    this.files.add(key);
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
  if (segment === "." || segment === "..") return segment;
  const encoded = encodeURIComponent(segment);
  return encoded.includes("'") ? encoded.replace(/'/g, "%27") : encoded;
}

/** An output split once: its folders, and its encoded address with where each segment starts in it. */
interface SplitOutput {
  readonly folders: readonly string[];
  readonly encoded: string;
  /** `encoded.slice(starts[n])` is the address below the output's first `n` folders. */
  readonly starts: readonly number[];
  /** Addresses worked out already, by the folders shared and then the levels up: few pairs occur, from many pages. */
  readonly addresses: Array<Array<string | undefined> | undefined>;
}

function splitOutput(output: string, folderName: (name: string) => string): SplitOutput {
  const segments = output.split("/");
  const starts: number[] = [];
  let encoded = "";
  for (const segment of segments) {
    if (starts.length > 0) encoded += "/";
    starts.push(encoded.length);
    encoded += encodeSegment(segment);
  }
  return { folders: segments.slice(0, -1).map(folderName), encoded, starts, addresses: [] };
}

/**
 * `relativeAddress` for the run of one publish: given a page, the function
 * that gives its address of any output. Each output is split and encoded once;
 * an address is then "../" per folder of the page the output does not share,
 * and the output's encoded address below the shared folders. Pages mostly link
 * to outputs no other page of their folder links to, so the addresses are
 * not kept by page folder; but an address depends only on the folders the
 * two share and the levels up, and pages of many folders share those (all
 * pages one folder deep reach a note of another folder alike), so each output
 * keeps its few.
 */
export function relativeAddressesFrom(): (from: string) => (to: string) => string {
  const byFolder = new Map<string, (to: string) => string>();
  const outputs = new Map<string, SplitOutput>();
  const ups: string[] = [];
  const upTo = (levels: number) => (ups[levels] ??= "../".repeat(levels));
  // Each folder name is one string, so comparing the folders two outputs share
  // compares references, not letters, for every link of every page.
  const folderNames = new Map<string, string>();
  const folderName = (name: string) => {
    const known = folderNames.get(name);
    if (known !== undefined) return known;
    folderNames.set(name, name);
    return name;
  };
  return (from) => {
    const folder = from.slice(0, Math.max(0, from.lastIndexOf("/")));
    let addressOf = byFolder.get(folder);
    if (addressOf === undefined) {
      const fromFolders = folder === "" ? [] : folder.split("/").map(folderName);
      addressOf = (to) => {
        let output = outputs.get(to);
        if (output === undefined) outputs.set(to, (output = splitOutput(to, folderName)));
        const { folders } = output;
        let shared = 0;
        while (shared < fromFolders.length && shared < folders.length && fromFolders[shared] === folders[shared]) shared++;
        const levels = fromFolders.length - shared;
        const known = (output.addresses[shared] ??= []);
        let address = known[levels];
        if (address === undefined) {
          const rest = shared === 0 ? output.encoded : output.encoded.slice(output.starts[shared]);
          address = levels === 0 ? rest : upTo(levels) + rest;
          known[levels] = address;
        }
        return address;
      };
      byFolder.set(folder, addressOf);
    }
    return addressOf;
  };
}
