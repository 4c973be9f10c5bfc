<?php
// Front of PHP's built-in server in the share-link tests: plays the web server's configuration of
// several sites, each under its own first path segment ("/main/zarvo-zip-share.php"): the document
// root the script sees, the ZARVO_ZIP_STORAGE setting, and HTTPS set for requests that arrive
// through the TLS front (stunnel). Two kinds of site are not the script at all: "redirect" answers
// 301 to the same script on the main site, and "fake" answers canned replies by file name.
// Every request is recorded as one JSON line (site, method, URI and headers as received).
$config = json_decode((string)file_get_contents(getenv('ZARVO_TEST_ROUTER_CONFIG')), true);
$uri = $_SERVER['REQUEST_URI'] ?? '/';
$path = (string)parse_url($uri, PHP_URL_PATH);
$parts = explode('/', ltrim($path, '/'), 2);
$siteName = $parts[0];
$file = basename($parts[1] ?? '');

$log = getenv('ZARVO_TEST_ROUTER_LOG');
if (is_string($log) && $log !== '') {
    file_put_contents($log, json_encode([
        'site' => $siteName,
        'method' => $_SERVER['REQUEST_METHOD'] ?? '',
        'uri' => $uri,
        'headers' => array_map(null, array_keys(getallheaders()), array_values(getallheaders())),
    ], JSON_UNESCAPED_SLASHES | JSON_INVALID_UTF8_SUBSTITUTE) . "\n", FILE_APPEND | LOCK_EX);
}

$site = $config['sites'][$siteName] ?? null;
if (!is_array($site) || $file === '' || substr($file, -4) !== '.php') {
    http_response_code(404);
    return true;
}

if (($site['kind'] ?? '') === 'redirect') {
    http_response_code(301);
    $query = (string)parse_url($uri, PHP_URL_QUERY);
    header('Location: ' . $site['target'] . ($query === '' ? '' : '?' . $query));
    echo 'Moved';
    return true;
}
if (($site['kind'] ?? '') === 'fake') {
    $reply = $site['replies'][$file] ?? [404, 'text/plain', 'no such reply'];
    http_response_code($reply[0]);
    header('Content-Type: ' . $reply[1]);
    echo $reply[2];
    return true;
}

$script = $site['scripts'] . '/' . $file;
if (!is_file($script)) {
    http_response_code(404);
    return true;
}
$_SERVER['DOCUMENT_ROOT'] = $site['docroot'];
if (getenv('ZARVO_TEST_FRONT') === 'tls') {
    $_SERVER['HTTPS'] = 'on';
} else {
    unset($_SERVER['HTTPS']);
}
putenv(isset($site['storage']) ? 'ZARVO_ZIP_STORAGE=' . $site['storage'] : 'ZARVO_ZIP_STORAGE');
require $script;
return true;
