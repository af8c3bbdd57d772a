<?php
// The tests' own Sabre/DAV address book server: principals, address books and users in one SQLite
// file. Debian's Sabre/DAV 1.8 predates PHP 8.2 and would fill every answer with deprecation notices.
//
//   php server.php init DB USER PASSWORD         makes the tables, the user and the principal
//   SABRE_DB=DB SABRE_AUTH=basic|digest php -S 127.0.0.1:PORT server.php
error_reporting(E_ALL & ~E_DEPRECATED & ~E_USER_DEPRECATED);

require_once 'Sabre/autoload.php';

const REALM = 'SabreDAV';

function open_database($path) {
    $pdo = new PDO('sqlite:' . $path);
    $pdo->setAttribute(PDO::ATTR_ERRMODE, PDO::ERRMODE_EXCEPTION);
    return $pdo;
}

if (PHP_SAPI === 'cli') {
    if ($argc !== 5 || $argv[1] !== 'init') {
        fwrite(STDERR, "usage: php server.php init DB USER PASSWORD\n");
        exit(2);
    }
    [, , $path, $user, $password] = $argv;
    $pdo = open_database($path);
    // The columns are the ones the PDO backends of this Sabre/DAV read and write.
    $pdo->exec('CREATE TABLE principals (id INTEGER PRIMARY KEY ASC, uri TEXT UNIQUE, email TEXT,
                displayname TEXT, vcardurl TEXT)');
    $pdo->exec('CREATE TABLE groupmembers (id INTEGER PRIMARY KEY ASC, principal_id INTEGER,
                member_id INTEGER, UNIQUE(principal_id, member_id))');
    $pdo->exec('CREATE TABLE users (id INTEGER PRIMARY KEY ASC, username TEXT UNIQUE, digesta1 TEXT)');
    $pdo->exec('CREATE TABLE addressbooks (id INTEGER PRIMARY KEY ASC, principaluri TEXT,
                displayname TEXT, uri TEXT, description TEXT, ctag INTEGER)');
    $pdo->exec('CREATE TABLE cards (id INTEGER PRIMARY KEY ASC, addressbookid INTEGER, carddata BLOB,
                uri TEXT, lastmodified INTEGER)');
    $pdo->prepare('INSERT INTO principals (uri, displayname) VALUES (?, ?)')
        ->execute(['principals/' . $user, $user]);
    $pdo->prepare('INSERT INTO users (username, digesta1) VALUES (?, ?)')
        ->execute([$user, md5($user . ':' . REALM . ':' . $password)]);
    exit(0);
}

// Basic, checked against the same stored hash that Digest uses.
class BasicFromDigestHash extends Sabre\DAV\Auth\Backend\AbstractBasic {
    private $users;

    function __construct($users) {
        $this->users = $users;
    }

    protected function validateUserPass($username, $password) {
        $hash = $this->users->getDigestHash(REALM, $username);
        return $hash !== null && hash_equals($hash, md5($username . ':' . REALM . ':' . $password));
    }
}

$pdo = open_database(getenv('SABRE_DB'));
$principals = new Sabre\DAVACL\PrincipalBackend\PDO($pdo);
$users = new Sabre\DAV\Auth\Backend\PDO($pdo);
$auth = getenv('SABRE_AUTH') === 'digest' ? $users : new BasicFromDigestHash($users);

$server = new Sabre\DAV\Server([
    new Sabre\DAVACL\PrincipalCollection($principals),
    new Sabre\CardDAV\AddressBookRoot($principals, new Sabre\CardDAV\Backend\PDO($pdo)),
]);
$server->setBaseUri('/');
$server->addPlugin(new Sabre\DAV\Auth\Plugin($auth, REALM));
$server->addPlugin(new Sabre\DAVACL\Plugin());
$server->addPlugin(new Sabre\CardDAV\Plugin());
$server->exec();
