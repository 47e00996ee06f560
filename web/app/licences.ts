// The About page's licences list, made when the page is built from what the
// build really uses, so it cannot drift: every package the web half bundles
// (the web packages' runtime dependencies and theirs, with the `license` field
// of each) and every native library the executable links (the pkg-config
// modules and packages named in the CMake files).
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { dirname, join } from "node:path";

/** One component and its licence. */
export interface Licence {
  name: string;
  licence: string;
}

// The licences of the native libraries, by the name the CMake files use. A
// library linked without an entry here stops the build, so the list stays whole.
const NATIVE_LICENCES: Readonly<Record<string, Licence>> = {
  "gtk+-3.0": { name: "GTK 3", licence: "LGPL-2.1-or-later" },
  "webkit2gtk-4.1": { name: "WebKitGTK", licence: "LGPL-2.1-or-later AND BSD-2-Clause" },
  "javascriptcoregtk-4.1": { name: "JavaScriptCore", licence: "LGPL-2.1-or-later AND BSD-2-Clause" },
  "libsoup-3.0": { name: "libsoup", licence: "LGPL-2.1-or-later" },
  "gio-2.0": { name: "GLib and GIO", licence: "LGPL-2.1-or-later" },
  "glib-2.0": { name: "GLib and GIO", licence: "LGPL-2.1-or-later" },
  "gio-unix-2.0": { name: "GLib and GIO", licence: "LGPL-2.1-or-later" },
  "libsecret-1": { name: "libsecret", licence: "LGPL-2.1-or-later" },
  libnotify: { name: "libnotify", licence: "LGPL-2.1-or-later" },
  libbrotlidec: { name: "Brotli", licence: "MIT" },
  libbrotlienc: { name: "Brotli", licence: "MIT" },
  libsodium: { name: "libsodium", licence: "ISC" },
  ZLIB: { name: "zlib", licence: "Zlib" },
  CURL: { name: "libcurl", licence: "curl" },
  nlohmann_json: { name: "nlohmann/json", licence: "MIT" },
};
// Build tools, the test framework, and OpenSSL, which only the update benchmark's driver links.
const NOT_SHIPPED = new Set(["PkgConfig", "Threads", "GTest", "OpenSSL"]);

function readJson(path: string): Record<string, unknown> {
  return JSON.parse(readFileSync(path, "utf8")) as Record<string, unknown>;
}

function licenceOf(manifest: Record<string, unknown>): string {
  const field = manifest.license ?? manifest.licenses;
  if (typeof field === "string") return field;
  if (Array.isArray(field)) return field.map((each) => (typeof each === "object" && each && "type" in each ? String(each.type) : String(each))).join(" OR ");
  if (typeof field === "object" && field && "type" in field) return String(field.type);
  return "see package";
}

/** Where a package's manifest lies, looked up from a folder as Node does. */
function manifestPath(name: string, from: string): string | null {
  for (let folder = from; ; folder = dirname(folder)) {
    const candidate = join(folder, "node_modules", name, "package.json");
    if (existsSync(candidate)) return candidate;
    if (dirname(folder) === folder) return null;
  }
}

function webLicences(webRoot: string): Licence[] {
  const found = new Map<string, Licence>();
  const queue: { name: string; from: string }[] = [];
  for (const entry of readdirSync(webRoot, { withFileTypes: true })) {
    const manifest = join(webRoot, entry.name, "package.json");
    if (!entry.isDirectory() || !existsSync(manifest)) continue;
    for (const name of Object.keys((readJson(manifest).dependencies ?? {}) as object)) queue.push({ name, from: join(webRoot, entry.name) });
  }
  while (queue.length > 0) {
    const { name, from } = queue.shift()!;
    if (name.startsWith("@corvane/") || found.has(name)) continue;
    const path = manifestPath(name, from);
    if (!path) continue;
    const manifest = readJson(path);
    found.set(name, { name, licence: licenceOf(manifest) });
    for (const dependency of Object.keys((manifest.dependencies ?? {}) as object)) queue.push({ name: dependency, from: dirname(path) });
  }
  return [...found.values()];
}

function cmakeFiles(folder: string): string[] {
  const files: string[] = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) files.push(...cmakeFiles(path));
    else if (entry.name === "CMakeLists.txt") files.push(path);
  }
  return files;
}

function nativeLicences(repositoryRoot: string): Licence[] {
  const names = new Set<string>();
  for (const file of [join(repositoryRoot, "CMakeLists.txt"), ...cmakeFiles(join(repositoryRoot, "src"))]) {
    const text = readFileSync(file, "utf8");
    for (const match of text.matchAll(/pkg_check_modules\(\s*\S+\s+([^)]*)\)/g)) {
      for (const word of match[1]!.split(/\s+/)) if (word !== "" && word !== "REQUIRED" && word !== "IMPORTED_TARGET") names.add(word.replace(/[<>=].*$/, ""));
    }
    for (const match of text.matchAll(/find_package\(\s*(\w+)/g)) names.add(match[1]!);
  }
  const found = new Map<string, Licence>();
  for (const name of names) {
    if (NOT_SHIPPED.has(name)) continue;
    const known = NATIVE_LICENCES[name];
    if (!known) throw new Error(`The native library ${name} has no licence entry in app/licences.ts`);
    found.set(known.name, known);
  }
  return [...found.values()];
}

/** Every open-source component of the build with its licence, sorted by name. */
export function collectLicences(webRoot: string, repositoryRoot: string): Licence[] {
  return [...webLicences(webRoot), ...nativeLicences(repositoryRoot)].sort((a, b) => a.name.localeCompare(b.name));
}
