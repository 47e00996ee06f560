const UNSAFE_CHARACTERS = /[<>:"|?*\u0000-\u001f]/g;
const TRAILING_DOTS_AND_SPACES = /[. ]+$/;
const DEVICE_NAME = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\..*)?$/i;

/**
 * Makes an archive path one that Windows and Android can hold, segment by
 * segment: unsafe and control characters become "_", trailing dots and spaces
 * go, an emptied segment becomes "_", device names get "_" in front.
 */
export function sanitizeImportPath(path: string): string {
  return path
    .split("/")
    .map((segment) => {
      let safe = segment.replace(UNSAFE_CHARACTERS, "_").replace(TRAILING_DOTS_AND_SPACES, "");
      if (safe === "") safe = "_";
      if (DEVICE_NAME.test(safe)) safe = "_" + safe;
      return safe;
    })
    .join("/");
}
