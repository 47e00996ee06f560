// The name a pasted or dropped file is stored under. Cleaning the name (path
// separators, reserved names, hidden folders) is the vault engine's work in
// `saveAttachment`; this only replaces the generic names browsers give to
// clipboard images.

/** File-name extensions for the image types a clipboard carries. */
export const IMAGE_EXTENSIONS: ReadonlyMap<string, string> = new Map([
  ["image/png", "png"],
  ["image/jpeg", "jpg"],
  ["image/gif", "gif"],
  ["image/webp", "webp"],
  ["image/svg+xml", "svg"],
  ["image/avif", "avif"],
  ["image/bmp", "bmp"],
]);

/** The names a browser gives a clipboard image that has no name of its own. */
const GENERIC_IMAGE_NAME = /^image\.(png|jpe?g|gif|webp)$/i;

const two = (value: number): string => String(value).padStart(2, "0");

/** The local time as YYYYMMDDHHmmss. */
export function pasteTimeStamp(now: Date): string {
  return String(now.getFullYear()).padStart(4, "0") + two(now.getMonth() + 1) + two(now.getDate()) + two(now.getHours()) + two(now.getMinutes()) + two(now.getSeconds());
}

/** The name to store a pasted or dropped file under: its own, or "Pasted image <time>.<ext>" for a nameless or generic one. */
export function pastedFileName(file: { readonly name: string; readonly type: string }, now: Date): string {
  const name = file.name;
  if (name !== "" && !GENERIC_IMAGE_NAME.test(name)) return name;
  const dot = name.lastIndexOf(".");
  const extension = IMAGE_EXTENSIONS.get(file.type.toLowerCase()) ?? (dot > 0 && dot < name.length - 1 ? name.slice(dot + 1).toLowerCase() : "png");
  return "Pasted image " + pasteTimeStamp(now) + "." + extension;
}
