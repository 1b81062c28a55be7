// How the tray views read what the browser fallback of a drop needs: a file as text, a file as a
// data URL, and an address fetched into a data URL (a data URL is answered as it is).

export type TrayDropReaders = {
  fileToText: (file: Blob) => Promise<string>;
  fileToDataUrl: (file: Blob) => Promise<string>;
  urlToDataUrl?: (url: string) => Promise<string | null>;
};

function fileToDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === "string" ? reader.result : "");
    reader.onerror = () => reject(reader.error ?? new Error("read failed"));
    reader.readAsDataURL(file);
  });
}

async function urlToDataUrl(url: string): Promise<string | null> {
  if (url.startsWith("data:")) return url;
  try {
    const answer = await fetch(url);
    if (!answer.ok) return null;
    return await fileToDataUrl(await answer.blob());
  } catch {
    return null;
  }
}

export const trayDropReaders: TrayDropReaders = { fileToText: (file) => file.text(), fileToDataUrl, urlToDataUrl };
