const pad = (value: number) => String(value).padStart(2, "0");

/** The local time as "YYYY-MM-DD HHmmss", the stamp in names the engine makes. */
export function fileStamp(ms: number): string {
  const date = new Date(ms);
  return (
    `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())} ` +
    `${pad(date.getHours())}${pad(date.getMinutes())}${pad(date.getSeconds())}`
  );
}
