// A run's journal in a link: compressed with the browser's zlib stream (CompressionStream
// 'deflate', whose checksum refuses a link damaged on its way rather than replaying some other
// run) and written in base64url in the address's fragment, #journal=..., which the browser
// never sends to a server. What a link holds is untrusted: reading it back yields only the
// journal's bytes, which go to the console's parser in the run's worker, and at most the name
// in its program line, which the page only compares with the programs it has.
'use strict';

window.SuiteJournalLink = (function () {
  const fragmentKey = 'journal=';
  // As the console reads a journal: the limit also stops a small link that inflates without end.
  const maxJournalBytes = 64 * 1024 * 1024;

  function toBase64Url(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64Url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1)
      throw new Error('it is not base64url');
    const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/') + '==='.slice((text.length + 3) % 4));
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i)
      bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  async function compress(text) {
    const stream = new Blob([text]).stream().pipeThrough(new CompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // The link to a run: this page's address with the journal as its fragment. Extra host
  // options (?args=) stay out: a replay takes its keys and clock from the journal alone.
  async function linkTo(text, address) {
    const url = new URL(address);
    url.searchParams.delete('args');
    url.hash = fragmentKey + toBase64Url(await compress(text));
    return url.href;
  }

  // The fragment's journal, or null for a fragment that holds none. A moment of the run may
  // follow it, '&at=N' (base64url has no '&').
  function fragmentOf(hash) {
    return hash.startsWith('#' + fragmentKey) ? hash.slice(1 + fragmentKey.length).split('&')[0] : null;
  }

  // The moment the fragment names, '&at=N': the key poll to pause at, as the digits given (the
  // console reads them as --pause-at does, and refuses what it cannot read); null for none.
  function momentOf(hash) {
    const match = /&at=([^&]*)/.exec(hash);
    return match ? decodeURIComponent(match[1]) : null;
  }

  // The journal's bytes, read in chunks so that one too large is refused before it is whole.
  async function expand(fragment) {
    const compressed = fromBase64Url(fragment);
    const reader = new Blob([compressed]).stream().pipeThrough(new DecompressionStream('deflate')).getReader();
    const parts = [];
    let size = 0;
    for (;;) {
      let chunk;
      try {
        chunk = await reader.read();
      } catch (error) {
        throw new Error('its compressed data is damaged or cut off');
      }
      if (chunk.done)
        break;
      size += chunk.value.length;
      if (size > maxJournalBytes) {
        reader.cancel().catch(() => {});
        throw new Error('it is larger than 64 MiB');
      }
      parts.push(chunk.value);
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const part of parts) {
      bytes.set(part, at);
      at += part.length;
    }
    return bytes;
  }

  // The program a journal names in its first two lines ("vga-journal 1", "program NAME"), or
  // null where they are not that: the parser then says what is wrong, naming the line.
  function programOf(bytes) {
    const head = new TextDecoder('latin1').decode(bytes.subarray(0, 256)).split('\n');
    if (head.length < 3 || head[0].replace(/\r$/, '') !== 'vga-journal 1')
      return null;
    const match = /^program[ \t]+([a-z][a-z0-9_]{0,31})[ \t]*\r?$/.exec(head[1]);
    return match ? match[1] : null;
  }

  return { linkTo, fragmentOf, momentOf, expand, programOf, maxJournalBytes };
})();
