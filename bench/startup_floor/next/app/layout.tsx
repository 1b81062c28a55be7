// Floor page on the front end's framework: an App Router static export whose root layout preloads
// the interface font as every document of the program does (left out when built with
// FLOOR_FONT=0, to see what the font itself costs).
const withFont = process.env.FLOOR_FONT !== "0";
const fontFace = `@font-face { font-family: "Pretendard Variable"; font-weight: 45 920; font-style: normal;
  font-display: swap; src: url("/fonts/PretendardVariable.woff2") format("woff2-variations"); }
body { margin: 0; background: transparent; font-family: "Pretendard Variable", sans-serif; }`;

export default function RootLayout({ children }: { children: React.ReactNode }) {
  return (
    <html lang="en">
      {withFont && (
        <head>
          <link rel="preload" href="/fonts/PretendardVariable.woff2" as="font" type="font/woff2" crossOrigin="anonymous" />
          <style>{fontFace}</style>
        </head>
      )}
      <body>{children}</body>
    </html>
  );
}
