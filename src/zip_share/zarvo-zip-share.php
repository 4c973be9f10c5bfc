<?php
// Upload this script to an HTTPS PHP 8 host. Storage is outside DOCUMENT_ROOT.
// Optionally configure ZARVO_ZIP_STORAGE as a private writable absolute path.
declare(strict_types=1);

const UPLOAD_KEY_HASH = '__ZARVO_UPLOAD_KEY_HASH__';
const MAX_BYTES = 100000000;
const TTL = 604800;
// Wrong download passwords allowed per link within one lock period before the link refuses
// further tries until the period has passed.
const MAX_PASSWORD_FAILURES = 5;
const PASSWORD_LOCK_SECONDS = 900;

const TOKEN_PATTERN = '/\A[0-9a-f]{64}\z/';
const COMMON_CSP = "default-src 'none'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

function send_common_headers(): void
{
    header('Cache-Control: no-store');
    header('Referrer-Policy: no-referrer');
    header('X-Content-Type-Options: nosniff');
    header('Content-Security-Policy: ' . COMMON_CSP);
}

function reply_json(int $status, array $body): void
{
    http_response_code($status);
    header('Content-Type: application/json');
    echo json_encode($body, JSON_UNESCAPED_SLASHES);
    exit;
}

function reply_error(int $status, string $message): void
{
    reply_json($status, ['error' => $message]);
}

// A request header or server value as a text; empty when absent.
function server_text(string $name): string
{
    $value = $_SERVER[$name] ?? '';
    return is_string($value) ? $value : '';
}

function html_text(string $text): string
{
    return htmlspecialchars($text, ENT_QUOTES | ENT_SUBSTITUTE | ENT_HTML5, 'UTF-8');
}

// The page shown to people who open a link: "Link unavailable" without a name, else the password
// form for that file with an optional error line.
function reply_page(int $status, ?string $name = null, ?string $error = null): void
{
    $nonce = base64_encode(random_bytes(18));
    http_response_code($status);
    header('Content-Type: text/html; charset=UTF-8');
    header("Content-Security-Policy: default-src 'none'; style-src 'nonce-" . $nonce
        . "'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
    $title = $name === null ? 'Link unavailable' : 'Download shared file';
    if ($name === null) {
        $content = '<p>This link may have expired. Ask the sender for a new link.</p>';
    } else {
        $content = '<p class="name">' . html_text($name) . '</p>'
            . '<p>Enter the download password provided by the sender.</p>'
            . ($error === null ? '' : '<p class="error" role="alert">' . html_text($error) . '</p>')
            . '<form method="post">'
            . '<label for="password">Download password</label>'
            . '<input type="password" id="password" name="password" autocomplete="current-password" required'
            . ($error === null ? '' : ' aria-invalid="true"') . '>'
            . '<button type="submit">Download file</button>'
            . '</form>';
    }
    echo '<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<title>' . $title . ' | Zarvo PDF</title>
<style nonce="' . $nonce . '">
:root{color-scheme:light dark;--bg:#f5f4f1;--card:#fff;--text:#20252d;--muted:#545d68;--line:#d7dce2;--field:#fff;--accent:#ad3900;--focus:#b34700;--error:#9f2424;--error-bg:#fff0ef}
@media (prefers-color-scheme:dark){:root{--bg:#17191d;--card:#23262d;--text:#f5f6f8;--muted:#b9c0ca;--line:#535b69;--field:#1a1d23;--focus:#ff9b58;--error:#ffb6b2;--error-bg:#411e23}}
*{box-sizing:border-box}
body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;padding:24px;background:var(--bg);color:var(--text);font:16px/1.55 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif}
main{width:100%;max-width:480px;padding:28px;background:var(--card);border:1px solid var(--line);border-radius:20px;box-shadow:0 12px 32px rgba(0,0,0,.14)}
.brand{display:flex;align-items:center;gap:10px;font-weight:600}
.badge{padding:3px 7px;border-radius:6px;background:var(--accent);color:#fff;font-size:12px;font-weight:700;letter-spacing:.04em}
h1{margin:18px 0 12px;font-size:24px;line-height:1.3}
p{margin:0 0 14px;color:var(--muted)}
.name{padding:10px 12px;border:1px solid var(--line);border-radius:9px;color:var(--text);overflow-wrap:anywhere;word-break:break-all}
.error{padding:10px 12px;border-radius:9px;background:var(--error-bg);color:var(--error)}
label{display:block;margin:0 0 6px;font-weight:600}
input{width:100%;min-height:48px;margin:0 0 14px;padding:0 12px;border:1px solid var(--line);border-radius:9px;background:var(--field);color:var(--text);font:inherit}
button{width:100%;min-height:48px;border:0;border-radius:9px;background:var(--accent);color:#fff;font:inherit;font-weight:600;cursor:pointer}
button:hover{background:#883000}
input:focus-visible,button:focus-visible{outline:3px solid var(--focus);outline-offset:2px}
</style>
</head>
<body>
<main>
<div class="brand"><span class="badge" aria-hidden="true">PDF</span><span>Zarvo PDF</span></div>
<h1>' . $title . '</h1>
' . $content . '
</main>
</body>
</html>
';
    exit;
}

function is_root_path(string $path): bool
{
    return dirname($path) === $path;
}

function comparable_path(string $path): string
{
    return strtolower(str_replace('\\', '/', $path));
}

// True when a real path is the document root or lies inside it, whatever the letter case or
// separators of the two.
function inside_root(string $path, string $root): bool
{
    $pathCompared = comparable_path($path);
    $rootCompared = comparable_path($root);
    return $pathCompared === $rootCompared
        || strncmp($pathCompared, $rootCompared . '/', strlen($rootCompared) + 1) === 0;
}

// Where a storage folder lies, before anything is created: its real path, or for a folder not made
// yet the real path of its parent followed by its name; false when neither resolves.
function storage_location(string $storage): string|false
{
    $real = realpath($storage);
    if ($real !== false) {
        return $real;
    }
    $trimmed = rtrim($storage, '/');
    $name = basename($trimmed);
    if ($name === '' || $name === '.' || $name === '..') {
        return false;
    }
    $parent = realpath(dirname($trimmed));
    return $parent === false ? false : rtrim($parent, '/') . '/' . $name;
}

// Removes the files of every upload whose record is older than the link lifetime. Only files
// named by a token are ever touched; failures are ignored.
function sweep_expired(string $storage): void
{
    $names = @scandir($storage);
    if ($names === false) {
        return;
    }
    $now = time();
    foreach ($names as $entry) {
        if (preg_match('/\A([0-9a-f]{64})\.json\z/', $entry, $match) !== 1) {
            continue;
        }
        $record = $storage . '/' . $entry;
        $modified = @filemtime($record);
        if ($modified === false || $modified + TTL > $now) {
            continue;
        }
        foreach (['.zip', '.pdf', '.attempts'] as $extension) {
            @unlink($storage . '/' . $match[1] . $extension);
        }
        @unlink($record);
    }
}

// A PDF name: ends in ".pdf", valid UTF-8, no path separator or drive colon, and no C0 or C1
// control or bidirectional formatting character (which could disguise the real extension).
function is_valid_pdf_name(string $name): bool
{
    if (strlen($name) < 4 || strtolower(substr($name, -4)) !== '.pdf') {
        return false;
    }
    if (preg_match('//u', $name) !== 1) {
        return false;
    }
    if (preg_match('/[\/\\\\:\x00-\x1f\x7f]/', $name) === 1) {
        return false;
    }
    return preg_match('/[\x{80}-\x{9f}\x{61c}\x{200e}\x{200f}\x{202a}-\x{202e}\x{2066}-\x{2069}]/u', $name) !== 1;
}

function read_exactly($stream, int $length): string
{
    $data = '';
    while (strlen($data) < $length) {
        $chunk = fread($stream, $length - strlen($data));
        if ($chunk === false || $chunk === '') {
            break;
        }
        $data .= $chunk;
    }
    return $data;
}

function store_upload(string $storage): void
{
    $isPdf = server_text('CONTENT_TYPE') === 'application/pdf';
    $signature = $isPdf ? '%PDF-' : "PK\x03\x04";
    $extension = $isPdf ? 'pdf' : 'zip';

    $lengthText = server_text('CONTENT_LENGTH');
    $declared = preg_match('/\A[0-9]{1,12}\z/', $lengthText) === 1 ? (int)$lengthText : 0;
    if ($declared < strlen($signature) || $declared > MAX_BYTES) {
        reply_error(413, 'File size exceeds the server limit.');
    }

    if ($isPdf) {
        $nameHex = server_text('HTTP_X_ZARVO_FILENAME_HEX');
        $name = preg_match('/\A(?:[0-9a-f]{2}){1,1024}\z/', $nameHex) === 1 ? (string)hex2bin($nameHex) : '';
        $nameValid = is_valid_pdf_name($name);
    } else {
        $name = server_text('HTTP_X_ZARVO_FILENAME');
        $nameValid = preg_match('/\A[A-Za-z0-9_-]{1,80}\.zip\z/', $name) === 1;
    }
    $passwordHex = server_text('HTTP_X_ZARVO_PASSWORD');
    if (!$nameValid || preg_match('/\A(?:[0-9a-f]{2}){0,72}\z/', $passwordHex) !== 1) {
        reply_error(400, 'Invalid filename or password.');
    }
    $password = (string)hex2bin($passwordHex);
    if (strpos($password, "\0") !== false) {
        reply_error(400, 'Invalid password.');
    }

    $token = bin2hex(random_bytes(32));
    $dataPath = $storage . '/' . $token . '.' . $extension;
    $recordPath = $storage . '/' . $token . '.json';
    $input = @fopen('php://input', 'rb');
    $output = $input === false ? false : @fopen($dataPath, 'xb');
    if ($input === false || $output === false) {
        reply_error(503, 'Unable to store the file.');
    }

    $head = read_exactly($input, strlen($signature));
    $complete = $head === $signature && @fwrite($output, $head) === strlen($head);
    $copied = 0;
    if ($complete) {
        $copied = @stream_copy_to_stream($input, $output, MAX_BYTES - strlen($signature) + 1);
        $complete = $copied !== false;
    }
    $complete = @fflush($output) && $complete;
    $complete = @fclose($output) && $complete;
    clearstatcache(true, $dataPath);
    $complete = $complete && strlen($signature) + $copied === $declared && @filesize($dataPath) === $declared;
    if (!$complete) {
        @unlink($dataPath);
        reply_error(400, 'Invalid or incomplete file.');
    }

    $expires = time() + TTL;
    $record = json_encode([
        'name' => $name,
        'expires' => $expires,
        'hash' => $password === '' ? null : password_hash($password, PASSWORD_DEFAULT),
        'type' => $extension,
    ], JSON_UNESCAPED_SLASHES);
    if (!is_string($record) || @file_put_contents($recordPath, $record, LOCK_EX) !== strlen($record)) {
        @unlink($recordPath);
        @unlink($dataPath);
        reply_error(503, 'Unable to store the link.');
    }
    reply_json(201, ['token' => $token, 'expires' => $expires]);
}

// The link's count of wrong passwords, locked for the duration of one password check so that
// parallel tries cannot pass the limit. Answers the open file, or false.
function lock_attempts(string $path)
{
    $file = @fopen($path, 'c+b');
    if ($file === false) {
        return false;
    }
    if (!flock($file, LOCK_EX)) {
        fclose($file);
        return false;
    }
    return $file;
}

// [failures, start of the current lock period]; a period that has passed starts again at zero.
function read_attempts($file, int $now): array
{
    rewind($file);
    $record = json_decode((string)stream_get_contents($file), true);
    $failures = is_array($record) && is_int($record['failures'] ?? null) ? $record['failures'] : 0;
    $since = is_array($record) && is_int($record['since'] ?? null) ? $record['since'] : 0;
    if ($now >= $since + PASSWORD_LOCK_SECONDS) {
        return [0, $now];
    }
    return [$failures, $since];
}

function write_attempts($file, int $failures, int $since): void
{
    ftruncate($file, 0);
    rewind($file);
    fwrite($file, json_encode(['failures' => $failures, 'since' => $since]));
    fflush($file);
}

function serve_download(string $storage, string $method): void
{
    $token = $_GET['download'];
    if (!is_string($token) || preg_match(TOKEN_PATTERN, $token) !== 1) {
        reply_page(404);
    }
    $raw = @file_get_contents($storage . '/' . $token . '.json');
    $record = is_string($raw) ? json_decode($raw) : null;
    $isPdf = is_object($record) && ($record->type ?? null) === 'pdf';
    $dataPath = $storage . '/' . $token . ($isPdf ? '.pdf' : '.zip');
    $expires = is_object($record) ? ($record->expires ?? null) : null;
    if (!is_object($record) || !is_int($expires) || $expires <= time() || !is_file($dataPath)) {
        reply_page(404);
    }
    if ($method !== 'GET' && $method !== 'POST') {
        reply_error(405, 'Method not allowed.');
    }
    $name = is_string($record->name ?? null) ? $record->name : '';
    $hash = $record->hash ?? null;
    if ($hash !== null) {
        if ($method !== 'POST') {
            reply_page(200, $name);
        }
        $attempts = lock_attempts($storage . '/' . $token . '.attempts');
        if ($attempts === false) {
            reply_page(503);
        }
        $now = time();
        [$failures, $since] = read_attempts($attempts, $now);
        if ($failures >= MAX_PASSWORD_FAILURES) {
            flock($attempts, LOCK_UN);
            fclose($attempts);
            header('Retry-After: ' . max(1, $since + PASSWORD_LOCK_SECONDS - $now));
            reply_page(429, $name, 'Too many incorrect passwords. Try again later.');
        }
        $password = $_POST['password'] ?? null;
        $correct = is_string($password) && strlen($password) <= 72 && is_string($hash)
            && password_verify($password, $hash);
        if (!$correct) {
            write_attempts($attempts, $failures + 1, $since);
        }
        flock($attempts, LOCK_UN);
        fclose($attempts);
        if (!$correct) {
            reply_page(403, $name, 'Incorrect password. Please try again.');
        }
    }

    $size = @filesize($dataPath);
    if ($size === false) {
        reply_page(404);
    }
    $extension = $isPdf ? 'pdf' : 'zip';
    while (ob_get_level() > 0) {
        ob_end_clean();
    }
    header('Content-Type: application/' . $extension);
    header('Content-Disposition: attachment; filename="download.' . $extension . '"; filename*=UTF-8\'\''
        . rawurlencode($name === '' ? 'download.' . $extension : $name));
    header('Content-Length: ' . $size);
    readfile($dataPath);
    exit;
}

send_common_headers();

$https = server_text('HTTPS');
if ($https === '' || strtolower($https) === 'off') {
    reply_error(403, 'HTTPS is required.');
}

$method = server_text('REQUEST_METHOD');
$isDownload = array_key_exists('download', $_GET);
$action = $_GET['action'] ?? null;

if (!$isDownload) {
    $keyHash = hash('sha256', server_text('HTTP_X_ZARVO_UPLOAD_KEY'));
    if (preg_match(TOKEN_PATTERN, UPLOAD_KEY_HASH) !== 1 || !hash_equals(UPLOAD_KEY_HASH, $keyHash)) {
        reply_error(403, 'Invalid upload key.');
    }
}

$documentRootSetting = server_text('DOCUMENT_ROOT');
$documentRoot = $documentRootSetting === '' ? false : realpath($documentRootSetting);
if ($documentRoot === false || is_root_path($documentRoot)) {
    reply_error(503, 'Document root is unavailable.');
}

umask(0077);
$storageSetting = getenv('ZARVO_ZIP_STORAGE');
$storage = is_string($storageSetting) && $storageSetting !== ''
    ? $storageSetting
    : dirname($documentRoot) . '/zarvo-zip-' . substr(UPLOAD_KEY_HASH, 0, 16);
// Nothing is created inside the web root: where the folder would lie is checked first.
$storageLocation = storage_location($storage);
if ($storageLocation !== false && inside_root($storageLocation, $documentRoot)) {
    reply_error(503, 'Storage must be outside the public web root.');
}
if ((!is_dir($storage) && !@mkdir($storage, 0700) && !is_dir($storage)) || !is_writable($storage)) {
    reply_error(503, 'Private storage is unavailable.');
}

$storageReal = realpath($storage);
if ($storageReal === false || inside_root($storageReal, $documentRoot)) {
    reply_error(503, 'Storage must be outside the public web root.');
}
$storage = $storageReal;

sweep_expired($storage);

if ($isDownload) {
    serve_download($storage, $method);
}
if ($method === 'GET' && $action === 'check') {
    reply_json(200, ['protocol' => 'zarvo-zip/1', 'maxBytes' => MAX_BYTES, 'pdf' => true]);
}
if ($method !== 'POST' || $action !== 'upload') {
    reply_error(405, 'Method not allowed.');
}
store_upload($storage);
