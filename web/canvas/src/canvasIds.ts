/** Fills a buffer with random bytes. */
export type RandomBytes = (bytes: Uint8Array) => void;

const ID_BYTES = 8;

function platformRandomBytes(bytes: Uint8Array): void {
  const source = globalThis.crypto as Crypto | undefined;
  if (source !== undefined && typeof source.getRandomValues === "function") {
    source.getRandomValues(bytes);
    return;
  }
  for (let i = 0; i < bytes.length; i += 1) bytes[i] = Math.floor(Math.random() * 256);
}

/** Makes identifiers of 16 lower-case hexadecimal digits. */
export type CanvasIdSource = (isTaken: (id: string) => boolean) => string;

/** An identifier source over `random` (the platform's cryptographic source by default), drawing again while taken. */
export function createCanvasIdSource(random: RandomBytes = platformRandomBytes): CanvasIdSource {
  return (isTaken) => {
    const bytes = new Uint8Array(ID_BYTES);
    for (;;) {
      random(bytes);
      let id = "";
      for (const byte of bytes) id += byte.toString(16).padStart(2, "0");
      if (!isTaken(id)) return id;
    }
  };
}

/** The default identifier source. */
export const newCanvasId: CanvasIdSource = createCanvasIdSource();
